#include "platform/media/video_decode_worker.h"

#include <algorithm>
#include <vector>

#include "platform/media/media_log.h"
#include "platform/media/media_reader.h"
#include "platform/media/video_frame.h"

// BGRA frames of one size, given back by the images that wrap them. (Not the
// encoder's VideoFramePool: a type of its own name, so the two never share symbols.)
struct DecodedFramePool {
    std::mutex mutex;
    std::vector<VideoFrame> free;

    VideoFrame acquire(int width, int height) {
        {
            std::lock_guard lock(mutex);
            while (!free.empty()) {
                VideoFrame frame = std::move(free.back());
                free.pop_back();
                if (frame.width() == width && frame.height() == height) {
                    return frame;
                }
            }
        }
        return VideoFrame::allocate(width, height, PixelFormat::bgra);
    }

    void give(VideoFrame&& frame) {
        std::lock_guard lock(mutex);
        // More than the queue and a few shown frames never wait at once.
        if (free.size() < size_t(VideoDecodeWorker::kQueueCapacity) + 4) {
            free.push_back(std::move(frame));
        }
    }
};

namespace {

struct PooledImageHold {
    std::weak_ptr<DecodedFramePool> pool;
    VideoFrame frame;
};

void releasePooledImage(void* info) {
    auto* hold = static_cast<PooledImageHold*>(info);
    if (auto pool = hold->pool.lock()) {
        pool->give(std::move(hold->frame));
    }
    delete hold;
}

// A QImage over the frame's pixels that keeps the frame until its last copy goes.
QImage wrapPooled(VideoFrame&& frame, const std::shared_ptr<DecodedFramePool>& pool) {
    auto* hold = new PooledImageHold{pool, std::move(frame)};
    const VideoFrame& f = hold->frame;
    return QImage(static_cast<const uchar*>(f.data(0)), f.width(), f.height(), f.stride(0), QImage::Format_RGB32,
                  releasePooledImage, hold);
}

}  // namespace

// Decoder state, touched by the worker thread only.
struct VideoDecodeWorker::Decoder {
    std::unique_ptr<MediaReader> reader;
    std::filesystem::path path;
    // As far as the file's index places pictures within the file.
    double indexEnd = 0;
    FrameConverter converter;
    std::optional<DecodedVideoFrame> shown;  // the last frame handed out, as decoded
    std::optional<DecodedVideoFrame> next;   // decoded after it, not handed out yet
    bool ended = false;
    int width = 0;
    int height = 0;

    std::optional<DecodedPicture> convert(const DecodedVideoFrame& decoded,
                                          const std::shared_ptr<DecodedFramePool>& pool) {
        VideoFrame out = pool->acquire(width, height);
        if (out.isEmpty() || !converter.convert(decoded.frame, out)) {
            qCWarning(lcMedia, "Ostraval: could not convert a decoded video frame");
            return std::nullopt;
        }
        DecodedPicture picture;
        picture.image = wrapPooled(std::move(out), pool);
        picture.ptsSeconds = decoded.ptsSeconds;
        return picture;
    }

    // Reads the next frame into `next`; false at the end.
    bool fillNext() {
        if (!next) {
            next = reader->readVideoFrame();
            if (!next) {
                ended = true;
                if (auto error = reader->error()) {
                    qCWarning(lcMedia, "Ostraval: %s", error->message.c_str());
                }
                return false;
            }
        }
        return true;
    }

    // Makes the frame after the shown one the shown one; false at the end.
    bool advance() {
        if (!fillNext()) {
            return false;
        }
        shown = std::move(next);
        next.reset();
        return true;
    }

    // Opens the file and reads its first picture, from which the first seek decodes on.
    Result<OpenedVideo, MediaError> open(const std::filesystem::path& path) {
        MediaReaderOptions options;
        // One decoder thread per core (libavcodec's choice). A seek's frames are
        // decoded one after another from the key frame; with the cores to itself
        // (paused, or playing one picture) a decoder holding back a frame per
        // thread still finishes them sooner than two threads do (1080p60 HEVC:
        // a median seek of about 33 ms against 48 ms).
        options.decoderThreads = 0;
        auto opened = MediaReader::open(path, options);
        if (!opened) {
            return fail(opened.error());
        }
        if (!(*opened)->hasVideo() || (*opened)->videoWidth() <= 0 || (*opened)->videoHeight() <= 0) {
            return fail(MediaError{"Could not open the movie file: it has no video track"});
        }
        auto first = (*opened)->readVideoFrame();
        if (!first) {
            // Not one picture to be had (none recorded, or every packet damaged):
            // the reader's text, instead of a player that plays a black picture.
            return fail((*opened)->error().value_or(
                MediaError{"Could not read the movie file: its video track holds no pictures"}));
        }
        reader = std::move(opened.value());
        this->path = path;
        shown = std::move(first);
        width = reader->videoWidth();
        height = reader->videoHeight();
        // A movie cut short after it was written keeps the length it was written
        // with: its pictures last at most until the index places them past the
        // file's end. How far they read as recorded is found later (checkEnd).
        indexEnd = std::min(reader->durationSeconds(), reader->videoMissingFromSeconds());
        return OpenedVideo{indexEnd, width, height, reader->videoFrameRate()};
    }

    // Where the pictures end as far as they read as recorded, as far as the export
    // writes them (damaged data may end what the index holds): a reader of its own
    // decodes the end of the file. None when `goOn` stopped it.
    std::optional<ReadableVideoEnd> checkEnd(const std::function<bool()>& goOn) {
        // One decoder thread: a damaged packet is then told of as it goes in, so
        // the damage is placed at its own picture.
        MediaReaderOptions options;
        options.decoderThreads = 1;
        options.checkPictureHashes = true;  // as the export's
        auto prober = MediaReader::open(path, options);
        if (!prober) {
            qCWarning(lcMedia, "Ostraval: could not check where the pictures end: %s", prober.error().message.c_str());
            return ReadableVideoEnd{indexEnd, ReadableVideoEnd::Stop::none};
        }
        return (*prober)->probeReadableVideoEnd(goOn);
    }

    // Shows the last frame at or before `target`, decoding on from the shown frame
    // when no key frame lies between, seeking otherwise. False when `superseded`
    // says, between frames, that a newer seek takes over from wherever this one got to.
    bool goTo(double target, const std::function<bool()>& superseded) {
        const bool decodeOn = shown && !ended && target >= shown->ptsSeconds &&
                              reader->nextVideoKeyframeAfter(shown->ptsSeconds) > target;
        if (!decodeOn) {
            next.reset();
            shown.reset();
            ended = false;
            auto sought = reader->seekVideo(target);
            if (!sought) {
                qCWarning(lcMedia, "Ostraval: %s", sought.error().message.c_str());
            } else {
                shown = reader->readVideoFrame();
            }
        }
        while (shown && fillNext() && next->ptsSeconds <= target + 1e-9) {
            shown = std::move(next);
            next.reset();
            if (superseded()) {
                return false;
            }
        }
        return true;
    }
};

VideoDecodeWorker::VideoDecodeWorker(std::function<void()> notify)
    : notify_(std::move(notify)), pool_(std::make_shared<DecodedFramePool>()) {
    worker_.start("video-decode", [this] { run(); });
}

VideoDecodeWorker::~VideoDecodeWorker() = default;

void VideoDecodeWorker::open(const std::filesystem::path& path, bool checkEnd) {
    worker_.change([&] {
        openPath_ = path;
        checksEnd_ = checkEnd;
        endCheckPending_ = false;
        openResult_.reset();
        videoEnd_.reset();
        frames_.clear();
        canDecodeAhead_ = false;
        endReached_ = false;
    });
}

void VideoDecodeWorker::seek(double fileSeconds, uint64_t serial) {
    worker_.change([&] {
        seek_ = {fileSeconds, serial};
        serial_ = serial;
        frames_.clear();
        canDecodeAhead_ = false;
        endReached_ = false;
    });
}

void VideoDecodeWorker::setPlaying(bool playing) {
    worker_.change([&] { playing_ = playing; });
}

std::optional<Result<OpenedVideo, MediaError>> VideoDecodeWorker::takeOpenResult() {
    return worker_.change([this] {
        auto result = std::move(openResult_);
        openResult_.reset();
        return result;
    });
}

std::optional<ReadableVideoEnd> VideoDecodeWorker::takeVideoEnd() {
    return worker_.change([this] {
        // After the open result, so that a player hears of the load first.
        if (openResult_) {
            return std::optional<ReadableVideoEnd>();
        }
        auto end = std::move(videoEnd_);
        videoEnd_.reset();
        return end;
    });
}

std::optional<DecodedPicture> VideoDecodeWorker::takeSeekResult(uint64_t serial) {
    // Taking a frame makes room in the queue: the thread is woken.
    return worker_.change([&]() -> std::optional<DecodedPicture> {
        if (frames_.empty() || frames_.front().serial != serial || !frames_.front().isSeekResult) {
            return std::nullopt;
        }
        DecodedPicture picture = std::move(frames_.front());
        frames_.pop_front();
        return picture;
    });
}

std::optional<DecodedPicture> VideoDecodeWorker::takeDue(uint64_t serial, double fileSeconds, int* skipped) {
    std::optional<DecodedPicture> due;
    int passed = 0;
    worker_.change([&] {
        while (!frames_.empty() && frames_.front().serial == serial &&
               frames_.front().ptsSeconds <= fileSeconds + 1e-6) {
            if (due) {
                ++passed;
            }
            due = std::move(frames_.front());
            frames_.pop_front();
        }
    });
    if (skipped) {
        *skipped = passed;
    }
    return due;
}

std::optional<double> VideoDecodeWorker::nextPts(uint64_t serial) const {
    return worker_.read([&]() -> std::optional<double> {
        if (frames_.empty() || frames_.front().serial != serial) {
            return std::nullopt;
        }
        return frames_.front().ptsSeconds;
    });
}

std::optional<double> VideoDecodeWorker::lastQueuedPts(uint64_t serial) const {
    return worker_.read([&]() -> std::optional<double> {
        if (frames_.empty() || frames_.back().serial != serial) {
            return std::nullopt;
        }
        return frames_.back().ptsSeconds;
    });
}

bool VideoDecodeWorker::reachedEnd(uint64_t serial) const {
    return worker_.read([&] { return serial_ == serial && endReached_; });
}

void VideoDecodeWorker::run() {
    Decoder decoder;  // the thread's own
    while (std::optional<Step> step = worker_.waitForWork([this] { return takeStep(); })) {
        runStep(decoder, *step);
    }
}

void VideoDecodeWorker::runStep(Decoder& decoder, const Step& step) {
    switch (step.kind) {
    case Step::Kind::open: openFile(decoder, step.path); break;
    case Step::Kind::seek: seekTo(decoder, step.target, step.serial); break;
    case Step::Kind::checkEnd: checkEnd(decoder); break;
    case Step::Kind::play: decodeAhead(decoder, step.serial); break;
    }
}

std::optional<VideoDecodeWorker::Step> VideoDecodeWorker::takeStep(bool checkingEnd) {
    if (openPath_) {
        if (checkingEnd) {
            return std::nullopt;  // the check gives up first
        }
        Step step{Step::Kind::open, std::move(*openPath_)};
        openPath_.reset();
        return step;
    }
    if (seek_) {
        Step step{Step::Kind::seek, {}, seek_->first, seek_->second};
        seek_.reset();
        return step;
    }
    // Once the player has taken the open result and the first picture (or plays):
    // until then the cores are the open's and the first picture's.
    if (endCheckPending_ && !checkingEnd && !openResult_ && (frames_.empty() || playing_)) {
        endCheckPending_ = false;
        return Step{Step::Kind::checkEnd, {}, 0, 0};
    }
    if (playing_ && canDecodeAhead_ && int(frames_.size()) < kQueueCapacity) {
        return Step{Step::Kind::play, {}, 0, serial_};
    }
    return std::nullopt;
}

void VideoDecodeWorker::openFile(Decoder& decoder, const std::filesystem::path& path) {
    decoder = Decoder{};
    Result<OpenedVideo, MediaError> result = decoder.open(path);
    worker_.change([&] {
        if (!openPath_) {  // a newer open replaces this one's result
            endCheckPending_ = result.ok() && checksEnd_;
            openResult_ = std::move(result);
        }
    });
    notify_();
}

void VideoDecodeWorker::checkEnd(Decoder& decoder) {
    if (!decoder.reader) {
        return;
    }
    // Between the checking reader's pictures, the seeks and the playback asked for
    // meanwhile go first: the check only delays them by a picture.
    auto goOn = [this, &decoder] {
        while (!worker_.stopRequested()) {
            std::optional<Step> step = worker_.change([this] { return takeStep(true); });
            if (!step) {
                break;
            }
            runStep(decoder, *step);
        }
        return !worker_.stopRequested() && !worker_.read([this] { return openPath_.has_value(); });
    };
    std::optional<ReadableVideoEnd> end = decoder.checkEnd(goOn);
    if (!end) {
        return;  // a newer open (or the stop) came first
    }
    const bool current = worker_.change([&] {
        if (openPath_) {
            return false;
        }
        videoEnd_ = *end;
        return true;
    });
    if (current) {
        notify_();
    }
}

void VideoDecodeWorker::seekTo(Decoder& decoder, double target, uint64_t serial) {
    std::optional<DecodedPicture> picture;
    if (decoder.reader) {
        const bool reached = decoder.goTo(
            target, [this] { return worker_.stopRequested() || worker_.read([this] { return seek_.has_value(); }); });
        if (!reached) {
            return;
        }
        if (decoder.shown) {
            picture = decoder.convert(*decoder.shown, pool_);
        }
    }
    const bool answered = worker_.change([&] {
        if (serial != serial_) {
            return false;
        }
        // Even a failed seek answers (with no picture), so nothing waits for it.
        DecodedPicture result = picture ? std::move(*picture) : DecodedPicture{};
        result.serial = serial;
        result.isSeekResult = true;
        frames_.push_back(std::move(result));
        canDecodeAhead_ = decoder.shown.has_value() && !decoder.ended;
        endReached_ = !canDecodeAhead_;
        return true;
    });
    if (answered) {
        notify_();
    }
}

void VideoDecodeWorker::decodeAhead(Decoder& decoder, uint64_t serial) {
    std::optional<DecodedPicture> picture;
    if (decoder.advance()) {
        picture = decoder.convert(*decoder.shown, pool_);
    }
    const bool current = worker_.change([&] {
        if (serial != serial_ || seek_) {
            return false;  // a seek came meanwhile; it starts afresh
        }
        if (!picture) {
            canDecodeAhead_ = false;
            endReached_ = true;
        } else {
            picture->serial = serial;
            frames_.push_back(std::move(*picture));
        }
        return true;
    });
    if (current) {
        notify_();
    }
}
