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
};

VideoDecodeWorker::VideoDecodeWorker(std::function<void()> notify)
    : notify_(std::move(notify)), pool_(std::make_shared<DecodedFramePool>()), thread_([this] { run(); }) {}

VideoDecodeWorker::~VideoDecodeWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void VideoDecodeWorker::open(const std::filesystem::path& path) {
    {
        std::lock_guard lock(mutex_);
        openPath_ = path;
        openResult_.reset();
        frames_.clear();
        canDecodeAhead_ = false;
        endReached_ = false;
    }
    wake_.notify_all();
}

void VideoDecodeWorker::seek(double fileSeconds, uint64_t serial) {
    {
        std::lock_guard lock(mutex_);
        seek_ = {fileSeconds, serial};
        serial_ = serial;
        frames_.clear();
        canDecodeAhead_ = false;
        endReached_ = false;
    }
    wake_.notify_all();
}

void VideoDecodeWorker::setPlaying(bool playing) {
    {
        std::lock_guard lock(mutex_);
        playing_ = playing;
    }
    wake_.notify_all();
}

std::optional<Result<OpenedVideo, MediaError>> VideoDecodeWorker::takeOpenResult() {
    std::lock_guard lock(mutex_);
    auto result = std::move(openResult_);
    openResult_.reset();
    return result;
}

std::optional<DecodedPicture> VideoDecodeWorker::takeSeekResult(uint64_t serial) {
    std::lock_guard lock(mutex_);
    if (frames_.empty() || frames_.front().serial != serial || !frames_.front().isSeekResult) {
        return std::nullopt;
    }
    DecodedPicture picture = std::move(frames_.front());
    frames_.pop_front();
    wake_.notify_all();
    return picture;
}

std::optional<DecodedPicture> VideoDecodeWorker::takeDue(uint64_t serial, double fileSeconds, int* skipped) {
    std::optional<DecodedPicture> due;
    int passed = 0;
    {
        std::lock_guard lock(mutex_);
        while (!frames_.empty() && frames_.front().serial == serial &&
               frames_.front().ptsSeconds <= fileSeconds + 1e-6) {
            if (due) {
                ++passed;
            }
            due = std::move(frames_.front());
            frames_.pop_front();
        }
    }
    if (due) {
        wake_.notify_all();
    }
    if (skipped) {
        *skipped = passed;
    }
    return due;
}

std::optional<double> VideoDecodeWorker::nextPts(uint64_t serial) const {
    std::lock_guard lock(mutex_);
    if (frames_.empty() || frames_.front().serial != serial) {
        return std::nullopt;
    }
    return frames_.front().ptsSeconds;
}

std::optional<double> VideoDecodeWorker::lastQueuedPts(uint64_t serial) const {
    std::lock_guard lock(mutex_);
    if (frames_.empty() || frames_.back().serial != serial) {
        return std::nullopt;
    }
    return frames_.back().ptsSeconds;
}

bool VideoDecodeWorker::reachedEnd(uint64_t serial) const {
    std::lock_guard lock(mutex_);
    return serial_ == serial && endReached_;
}

void VideoDecodeWorker::run() {
    Decoder decoder;
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] {
            return stop_ || openPath_ || seek_ || (playing_ && canDecodeAhead_ && int(frames_.size()) < kQueueCapacity);
        });
        if (stop_) {
            break;
        }
        if (openPath_) {
            const std::filesystem::path path = std::move(*openPath_);
            openPath_.reset();
            lock.unlock();
            decoder = Decoder{};
            MediaReaderOptions options;
            // One decoder thread per core (libavcodec's choice). A seek's frames are
            // decoded one after another from the key frame; with the cores to itself
            // (paused, or playing one picture) a decoder holding back a frame per
            // thread still finishes them sooner than two threads do (1080p60 HEVC:
            // a median seek of about 33 ms against 48 ms).
            options.decoderThreads = 0;
            auto opened = MediaReader::open(path, options);
            std::optional<Result<OpenedVideo, MediaError>> result;
            if (!opened) {
                result.emplace(fail(opened.error()));
            } else if (!(*opened)->hasVideo() || (*opened)->videoWidth() <= 0 || (*opened)->videoHeight() <= 0) {
                result.emplace(fail(MediaError{"Could not open the movie file: it has no video track"}));
            } else if (auto first = (*opened)->readVideoFrame(); !first) {
                // Not one picture to be had (none recorded, or every packet damaged):
                // the reader's text, instead of a player that plays a black picture.
                result.emplace(fail((*opened)->error().value_or(
                    MediaError{"Could not read the movie file: its video track holds no pictures"})));
            } else {
                decoder.reader = std::move(opened.value());
                decoder.shown = std::move(first);  // the first seek decodes on from here
                decoder.width = decoder.reader->videoWidth();
                decoder.height = decoder.reader->videoHeight();
                // A movie cut short after it was written keeps the length it was
                // written with: it is played for as long as its pictures last.
                const double length =
                    std::min(decoder.reader->durationSeconds(), decoder.reader->videoMissingFromSeconds());
                result.emplace(OpenedVideo{length, decoder.width, decoder.height, decoder.reader->videoFrameRate()});
            }
            lock.lock();
            if (!openPath_) {  // a newer open replaces this one's result
                openResult_ = std::move(result);
            }
            lock.unlock();
            notify_();
            lock.lock();
            continue;
        }
        if (seek_) {
            const auto [target, serial] = *seek_;
            seek_.reset();
            lock.unlock();
            std::optional<DecodedPicture> picture;
            bool abandoned = false;
            if (decoder.reader) {
                const bool decodeOn = decoder.shown && !decoder.ended && target >= decoder.shown->ptsSeconds &&
                                      decoder.reader->nextVideoKeyframeAfter(decoder.shown->ptsSeconds) > target;
                if (!decodeOn) {
                    decoder.next.reset();
                    decoder.shown.reset();
                    decoder.ended = false;
                    auto sought = decoder.reader->seekVideo(target);
                    if (!sought) {
                        qCWarning(lcMedia, "Ostraval: %s", sought.error().message.c_str());
                    } else {
                        decoder.shown = decoder.reader->readVideoFrame();
                    }
                }
                // Decode on to the last frame at or before the target; a newer
                // seek takes over from wherever this one got to.
                while (decoder.shown && decoder.fillNext() && decoder.next->ptsSeconds <= target + 1e-9) {
                    decoder.shown = std::move(decoder.next);
                    decoder.next.reset();
                    std::lock_guard check(mutex_);
                    if (seek_ || stop_) {
                        abandoned = true;
                        break;
                    }
                }
                if (!abandoned && decoder.shown) {
                    picture = decoder.convert(*decoder.shown, pool_);
                }
            }
            lock.lock();
            if (abandoned || serial != serial_) {
                continue;
            }
            // Even a failed seek answers (with no picture), so nothing waits for it.
            DecodedPicture result = picture ? std::move(*picture) : DecodedPicture{};
            result.serial = serial;
            result.isSeekResult = true;
            frames_.push_back(std::move(result));
            canDecodeAhead_ = decoder.shown.has_value() && !decoder.ended;
            endReached_ = !canDecodeAhead_;
            lock.unlock();
            notify_();
            lock.lock();
            continue;
        }
        // Playing: the frame after the last one handed out.
        const uint64_t serial = serial_;
        lock.unlock();
        std::optional<DecodedPicture> picture;
        if (decoder.fillNext()) {
            decoder.shown = std::move(decoder.next);
            decoder.next.reset();
            picture = decoder.convert(*decoder.shown, pool_);
        }
        lock.lock();
        if (serial != serial_ || seek_) {
            continue;  // a seek came meanwhile; it starts afresh
        }
        if (!picture) {
            canDecodeAhead_ = false;
            endReached_ = true;
        } else {
            picture->serial = serial;
            frames_.push_back(std::move(*picture));
        }
        lock.unlock();
        notify_();
        lock.lock();
    }
}
