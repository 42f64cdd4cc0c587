#include "recording/capture_codec_choice.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host_clock.h"
#include "platform/media/hevc_size_rule.h"
#include "platform/media/media_writer.h"
#include "recording/recording_log.h"

namespace {

// HEVC only where the measured HEVC rate is this many times the recording's frame
// rate. The measurement runs the encoder from cold on a few frames (its threads
// starting, its first picture all intra), so it reads well below the rate a
// recording settles at; the recording also needs CPU besides the encoder
// (grabbing, the colour conversion, the X server drawing what is recorded, the
// application in use). Measured with record_bench on an 8-core machine shared
// with other work, 1080p moving content in HEVC, measured HEVC rate against the
// share of frames a 6 s recording held:
//   8 CPUs at 5 / 10 / 20 / 30 / 60 fps: 1.7 / 1.1 / 2.6 / 2.7 / 1.4 → 1.00 / 0.76 / 0.41 / 0.33 / 0.20
//   2 CPUs at 5 / 10 / 20 / 30 / 60 fps: 1.8 / 1.5 / 2.8 / 2.0 / 3.9 → 1.00 / 0.78 / 0.49 / 0.40 / 0.16
// so the recordings settled at 3 to 7 times the measured rate (8 to 10 frames a
// second), and HEVC held every frame only where the measurement read at least a
// third of the frame rate. Requiring one and a half times the frame rate keeps
// HEVC for machines where even the cold start is clearly fast enough, and leaves
// room for a machine where the recording settles nearer the measured rate.
constexpr double kHevcHeadroom = 1.5;

// How long a recording's start waits for a measurement stopped at its limit to end.
constexpr double kLongestCodecStopSeconds = 1;

// Frames each measurement encodes: enough for the encoder's threads to get going,
// few enough to cost a few tenths of a CPU second at 1080p.
constexpr int kProbeFrames = 6;
// Rows the page scrolls between frames.
constexpr int kScrollRows = 7;

// The luma of a page of text lines on a light ground, `rows` tall: words of
// varying length in lines 11 rows high, 22 apart.
std::vector<uint8_t> drawPage(int width, int rows) {
    std::vector<uint8_t> page(static_cast<size_t>(width) * static_cast<size_t>(rows), 236);
    for (int y = 0; y < rows; ++y) {
        const int line = y / 22;
        if (y % 22 >= 11) continue;
        uint8_t* row = page.data() + static_cast<ptrdiff_t>(y) * width;
        const auto ink = uint8_t(30 + (line * 11) % 50);
        int x = 40 + (line * 17) % 30;
        for (int word = 0; x < width - 40; ++word) {
            const int length = 18 + ((line * 31 + word * 57) % 70);
            std::fill(row + x, row + std::min(x + length, width - 40), ink);
            x += length + 9;
        }
    }
    return page;
}

// Frame k shows the page scrolled by k steps: every row of the picture moves
// every frame, as when a document or a web page is scrolled.
void copyProbeFrame(const std::vector<uint8_t>& page, int k, VideoFrame& frame) {
    const int width = frame.width();
    const int height = frame.height();
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = page.data() + static_cast<ptrdiff_t>(y + k * kScrollRows) * width;
        std::copy(from, from + width, frame.data(0) + static_cast<ptrdiff_t>(y) * frame.stride(0));
    }
    for (int plane = 1; plane <= 2; ++plane) {
        for (int y = 0; y < height / 2; ++y) {
            uint8_t* row = frame.data(plane) + static_cast<ptrdiff_t>(y) * frame.stride(plane);
            std::fill(row, row + width / 2, uint8_t(128));
        }
    }
}

// The measurement's own temporary folder (readable by this user only), removed
// with the probe files in it when the measurement ends, however it ends.
class ProbeFolder {
public:
    static Result<std::unique_ptr<ProbeFolder>, std::string> create() {
        std::error_code error;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        if (error) return fail("no temporary folder: " + error.message());
        std::string pattern = (temporary / "ostraval-codec-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return fail("could not create " + pattern + ": " + std::strerror(errno));
        return std::unique_ptr<ProbeFolder>(new ProbeFolder(pattern));
    }
    ~ProbeFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        if (error) {
            qCWarning(lcRecording) << "Could not remove the codec measurement's folder" << path_.c_str() << ":"
                                   << QString::fromStdString(error.message());
        }
    }
    ProbeFolder(const ProbeFolder&) = delete;
    ProbeFolder& operator=(const ProbeFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    explicit ProbeFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// Frames a second `encoding` sustained on the probe frames, written to `file`; 0
// when it could not run.
double encodeProbe(const CaptureEncoding& encoding, int width, int height, double fps,
                   const std::filesystem::path& file, const std::vector<uint8_t>& page, std::stop_token stop) {
    CaptureWriterSettings settings = captureWriterSettings(width, height, fps, encoding);
    // Frames are handed over as the encoder takes them, as while recording: its
    // pool of frames stays small and is reused, not faulted in afresh.
    settings.video.queueCapacity = 2;
    auto created = MediaWriter::create(file, settings.fileType, settings.writerOptions);
    if (!created) return 0;
    MediaWriter& writer = *created.value();
    // A stop ends the encoding at its next picture, wherever this thread waits.
    std::stop_callback abandon(stop, [&writer] { writer.abandon(); });
    auto input = writer.addVideoInput(settings.video);  // opens the encoder, not timed
    if (!input || !writer.startWriting() || stop.stop_requested()) return 0;
    writer.startSession(0);
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kProbeFrames; ++k) {
        if (!writer.waitUntilReady(*input, 10'000)) return 0;
        VideoFrame frame = writer.makeVideoFrame(*input);
        if (frame.isEmpty()) return 0;
        copyProbeFrame(page, k, frame);
        if (!writer.appendVideoFrame(*input, std::move(frame), k / fps)) return 0;
    }
    if (!writer.finishWriting() || stop.stop_requested()) return 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds > 0 ? kProbeFrames / seconds : 0;
}

// encodeProbe into the folder's probe file, which is gone again when this returns.
double measureOne(const CaptureEncoding& encoding, int width, int height, double fps,
                  const std::filesystem::path& folder, const std::vector<uint8_t>& page, std::stop_token stop) {
    const std::filesystem::path file = folder / "probe.mov";
    const double rate = encodeProbe(encoding, width, height, fps, file, page, stop);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);  // an exception above leaves it to the folder's removal
    return rate;
}

// Runs `measure` on a thread of its own until it ends, `deadline` passes or
// `owner` asks it to stop, and stops it then; gives its rates when it ended in
// time, else zeros. Returns once the measuring thread has ended.
EncoderSpeeds measureWithin(const CaptureCodecChoice::Measure& measure, int width, int height, double fps,
                            std::chrono::steady_clock::time_point deadline, std::stop_token owner) {
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable_any ended;
    std::optional<EncoderSpeeds> measured;
    std::jthread measuring([&] {
        const EncoderSpeeds speeds = measure(width, height, fps, stop.get_token());
        {
            std::lock_guard lock(mutex);
            measured = speeds;
        }
        ended.notify_all();
    });
    bool inTime = false;
    {
        std::unique_lock lock(mutex);
        inTime = ended.wait_until(lock, owner, deadline, [&] { return measured.has_value(); });
    }
    stop.request_stop();
    measuring.join();
    return inTime ? *measured : EncoderSpeeds{};
}

// measureEncoderSpeeds, which may throw (out of memory).
EncoderSpeeds measureInProbeFolder(int width, int height, double fps, std::stop_token stop) {
    const int evenWidth = width & ~1;
    const int evenHeight = height & ~1;
    if (evenWidth < 2 || evenHeight < 2) return {};
    auto folder = ProbeFolder::create();
    if (!folder) {
        qCWarning(lcRecording) << "Could not measure the encoders:" << QString::fromStdString(folder.error());
        return {};
    }
    EncoderSpeeds speeds;
    const std::vector<uint8_t> page = drawPage(evenWidth, evenHeight + kProbeFrames * kScrollRows);
    // HEVC only at a size libx265 encodes safely: elsewhere it is never chosen.
    if (libx265HandlesSize(evenWidth, evenHeight)) {
        speeds.hevcFps = measureOne(kHevcCaptureEncoding, evenWidth, evenHeight, fps, (*folder)->path(), page, stop);
    }
    if (!stop.stop_requested()) {
        speeds.h264Fps = measureOne(kH264CaptureEncoding, evenWidth, evenHeight, fps, (*folder)->path(), page, stop);
    }
    return stop.stop_requested() ? EncoderSpeeds{} : speeds;
}

}  // namespace

CaptureEncoding chooseCaptureEncoding(const EncoderSpeeds& measured, double fps, bool hevcFellBehind) {
    if (!hevcFellBehind && measured.hevcFps >= kHevcHeadroom * std::max(1.0, fps)) return kHevcCaptureEncoding;
    return kH264CaptureEncoding;
}

EncoderSpeeds measureEncoderSpeeds(int width, int height, double fps, std::stop_token stop) {
    try {
        return measureInProbeFolder(width, height, fps, stop);
    } catch (const std::exception& error) {
        // Its probe folder went with the unwinding; the recording falls back to H.264.
        qCWarning(lcRecording) << "Could not measure the encoders:" << error.what();
        return {};
    }
}

CaptureCodecChoice::CaptureCodecChoice(Measure measure, double longestMeasurementSeconds)
    : measure_(std::move(measure)), longestMeasurementSeconds_(longestMeasurementSeconds) {}

CaptureCodecChoice::~CaptureCodecChoice() {
    std::lock_guard lock(mutex_);
    retireRunning();
    for (Worker& worker : retired_) worker.thread.request_stop();
    retired_.clear();  // joins each, all stopping at once
}

CaptureCodecChoice& CaptureCodecChoice::shared() {
    static CaptureCodecChoice choice;
    return choice;
}

void CaptureCodecChoice::measureAhead(int width, int height, double fps) {
    std::lock_guard lock(mutex_);
    reapEnded();
    if (!libx265HandlesSize(width & ~1, height & ~1)) {
        // Nothing to measure: H.264 is chosen (a measurement of another size stops).
        retireRunning();
        fresh_.reset();
        return;
    }
    const bool sameRunning =
        running_ && fresh_ && fresh_->width == width && fresh_->height == height && fresh_->fps == fps;
    if (!sameRunning) startMeasuring(width, height, fps);
}

void CaptureCodecChoice::abandonMeasuring() {
    std::lock_guard lock(mutex_);
    reapEnded();
    if (!running_) return;
    retireRunning();
    fresh_.reset();  // stopped early, it would read as a machine too slow for HEVC
}

int CaptureCodecChoice::measurementsRunning() {
    std::lock_guard lock(mutex_);
    reapEnded();
    return (running_ ? 1 : 0) + static_cast<int>(retired_.size());
}

void CaptureCodecChoice::startMeasuring(int width, int height, double fps) {
    retireRunning();
    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(longestMeasurementSeconds_));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::promise<EncoderSpeeds> promise;
    std::shared_future<EncoderSpeeds> speeds = promise.get_future().share();
    fresh_ = Measurement{width, height, fps, hostTimeSeconds(), speeds};
    running_ = Worker{std::jthread([measure = measure_, width, height, fps, deadline,
                                    promise = std::move(promise)](std::stop_token owner) mutable {
                          promise.set_value(measureWithin(measure, width, height, fps, deadline, owner));
                      }),
                      speeds};
}

void CaptureCodecChoice::retireRunning() {
    if (!running_) return;
    running_->thread.request_stop();
    retired_.push_back(std::move(*running_));
    running_.reset();
}

void CaptureCodecChoice::reapEnded() {
    // A measurement's answer is given as its thread's last act, so the joins are brief.
    const auto ended = [](const Worker& worker) {
        return worker.speeds.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    std::erase_if(retired_, ended);
    if (running_ && ended(*running_)) running_.reset();
}

CaptureEncoding CaptureCodecChoice::choose(int width, int height, double fps) {
    if (!libx265HandlesSize(width & ~1, height & ~1)) {
        {
            std::lock_guard lock(mutex_);
            reapEnded();
            retireRunning();  // no encoder measures beside the recording
            fresh_.reset();
            lastSpeeds_.reset();
            lastEncoding_ = kH264CaptureEncoding;
        }
        qCInfo(lcRecording).nospace() << "Recording " << width << "x" << height << " at " << fps
                                      << " fps in H.264: libx265 is not safe at this size, nothing measured";
        return kH264CaptureEncoding;
    }
    Measurement measurement;
    {
        std::lock_guard lock(mutex_);
        reapEnded();
        const bool fresh = fresh_ && fresh_->width == width && fresh_->height == height && fresh_->fps == fps &&
                           hostTimeSeconds() - fresh_->startedAt <= kFreshSeconds;
        if (!fresh) startMeasuring(width, height, fps);
        measurement = *fresh_;
    }
    // The measurement's own thread stops it at the same limit.
    const double left = measurement.startedAt + longestMeasurementSeconds_ - hostTimeSeconds();
    const bool inTime =
        measurement.speeds.wait_for(std::chrono::duration<double>(std::max(0.0, left))) == std::future_status::ready;
    // Stopped there, its encoder ends at its next picture: the recording starts
    // after that, not beside it (bounded, for a measurement that does not stop).
    if (!inTime) measurement.speeds.wait_for(std::chrono::duration<double>(kLongestCodecStopSeconds));
    const EncoderSpeeds speeds = inTime ? measurement.speeds.get() : EncoderSpeeds{};
    const bool fellBehind = hevcFellBehind();
    const CaptureEncoding chosen = chooseCaptureEncoding(speeds, fps, fellBehind);
    {
        std::lock_guard lock(mutex_);
        lastSpeeds_ = speeds;
        lastEncoding_ = chosen;
    }
    qCInfo(lcRecording).nospace() << "Recording " << width << "x" << height << " at " << fps << " fps in "
                                  << (chosen.codec == VideoCodec::hevc ? "HEVC" : "H.264") << ": "
                                  << (inTime ? "" : "the measurement was still running, ") << "HEVC " << speeds.hevcFps
                                  << " fps, H.264 " << speeds.h264Fps << " fps measured"
                                  << (fellBehind ? ", HEVC fell behind earlier" : "");
    return chosen;
}

std::optional<CaptureEncoding> CaptureCodecChoice::lastEncoding() const {
    std::lock_guard lock(mutex_);
    return lastEncoding_;
}

std::optional<EncoderSpeeds> CaptureCodecChoice::lastSpeeds() const {
    std::lock_guard lock(mutex_);
    return lastSpeeds_;
}
