// ScreenCaptureService: records one display or one window of the X session into
// the recording's video.mov (HEVC where this machine sustains it, else H.264, with an
// optional microphone track that other services fill). A pacing thread grabs
// frames at most 60 times a second and hands them to the "com.zumi.capture"
// queue, which starts the file's session at the first frame and appends frames
// while the encoder has room. One service per recording; the recording
// controller owns it.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio/pulse_record_stream.h"
#include "platform/media/media_writer.h"
#include "platform/serial_queue.h"
#include "platform/x11_capture/x_capture_sources.h"
#include "platform/x11_capture/x_screen_grabber.h"
#include "recording/audio_writer_input.h"
#include "recording/capture_origin.h"
#include "recording/capture_codec_choice.h"
#include "recording/capture_writer_settings.h"
#include "support/result.h"

// The content to capture: an area of the X screen (a monitor) or one window.
struct ScreenContentFilter {
    enum class Kind { display, window };

    Kind kind = Kind::display;
    std::string displayName;  // the X display; empty means $DISPLAY
    int x = 0;                // the area's origin in root pixels (display)
    int y = 0;
    unsigned long windowID = 0;  // (window)

    static ScreenContentFilter forDisplay(const XMonitor& monitor, std::string displayName = {});
    static ScreenContentFilter forWindow(const XWindowInfo& window, std::string displayName = {});
};

// Whether the screen file gets a microphone track, and how it is encoded.
struct AudioTrackSettings {
    enum class Kind {
        none,            // no audio track
        passThrough,     // a track in the source's own rate and channels (the format hint's)
        outputSettings,  // a track with the given settings
    };
    Kind kind = Kind::none;
    AudioInputSettings settings;  // for outputSettings

    static AudioTrackSettings noAudioTrack() { return {}; }
    static AudioTrackSettings passThrough() { return {Kind::passThrough, {}}; }
    static AudioTrackSettings withOutputSettings(AudioInputSettings s) { return {Kind::outputSettings, s}; }
};

// One frame as the pacing thread delivers it: its time and, when the grab
// produced one, its image.
struct ScreenSample {
    double presentationTime = 0;  // host clock
    std::shared_ptr<const CapturedImage> image;
};

class ScreenCaptureService {
public:
    ScreenCaptureService();
    ~ScreenCaptureService();  // stops a running capture

    ScreenCaptureService(const ScreenCaptureService&) = delete;
    ScreenCaptureService& operator=(const ScreenCaptureService&) = delete;

    // Starts grabbing `filter` at width × height (one pixel per point) into
    // `outputPath`. The video is written at the size made even (the last odd
    // column or row is left out). `preserveAlpha` asks for a window's alpha,
    // which the encoders here cannot store: such a video is written opaque.
    // Fails with the platform's text; on failure nothing of the attempt remains.
    Result<void, std::string> startCapture(const ScreenContentFilter& filter, int width, int height,
                                           const std::filesystem::path& outputPath, bool preserveAlpha,
                                           const AudioTrackSettings& audioSettings,
                                           const std::optional<AudioBufferFormat>& audioFormatHint);
    // A window at its current size (the capture follows it through XComposite).
    Result<void, std::string> startWindowCapture(const XWindowInfo& window, const std::filesystem::path& outputPath,
                                                 const AudioTrackSettings& audioSettings,
                                                 const std::optional<AudioBufferFormat>& audioFormatHint,
                                                 std::string displayName = {});

    // The moment (host time) the user stopped the recording, set as the stop
    // begins: frames grabbed after it are left out, and stopCapture makes the
    // video last to it (the last picture held until then) and ends the sound
    // track there. Unmarked, the stop is the call of stopCapture.
    void markStopTime(double hostTime);
    // Stops grabbing and finishes video.mov. Doing nothing when not started. An
    // error means the file is not a complete recording: the writer failed while
    // recording (for example the disk filled up) or could not write its end.
    Result<void, std::string> stopCapture();
    // Undoes a start: stops grabbing, abandons the file and removes it.
    void cancelCapture();

    bool isCapturing() const { return isCapturing_.load(); }
    bool sessionStarted() const { return sessionStarted_.load(std::memory_order_acquire); }
    // Host time at which the first frame arrived; set once sessionStarted() is
    // true, cleared by the stop.
    std::optional<double> sessionStartTime() const;
    // Where the captured area's top-left corner lies on the screen, kept up to date
    // from the pacing thread while a recorded window moves; the same object for the
    // service's life, so the tracker may hold it from before the start.
    std::shared_ptr<const CaptureOrigin> captureOrigin() const { return captureOrigin_; }
    // The microphone track, present after a start that asked for one.
    std::shared_ptr<AudioWriterInput> audioWriterInput() const;
    // Whether microphone buffers reached the file.
    bool hasAudio() const;
    // The length of the finished video, from its first frame to the stop; none
    // before stopCapture or when no frame was written.
    std::optional<double> recordedDuration() const;

    // Called once, on the capture queue, when the first frame starts the session.
    // Set before starting.
    std::function<void()> onSessionStarted;
    // Called once, on the capture queue, when the writer fails during capture
    // (capture has stopped; stopCapture still has to be called and reports it).
    std::function<void(const std::string&)> onWriterFailed;
    // Stands in for the file's disk in tests: asked on the capture queue before
    // each picture is written, with the pictures written so far; a message makes
    // the writer fail with it, as a full disk does. Set before starting.
    std::function<std::optional<std::string>(int64_t framesWritten)> writeFault;

    // Counts since the start, for logs and benchmarks: frames the pacing thread
    // offered, frames appended to the encoder, frames dropped (encoder busy or
    // every grab buffer still in use).
    int64_t framesOffered() const { return framesOffered_.load(); }
    int64_t framesWritten() const { return framesWritten_.load(); }
    int64_t framesDropped() const { return framesDropped_.load(); }
    // Of the dropped frames, those lost because every grab buffer was still
    // waiting on the capture queue (the rest found the encoder's queue full).
    int64_t framesDroppedBeforeQueue() const { return framesDroppedBeforeQueue_.load(); }

    // Waits until every sample delivered so far has been handled.
    void syncWithQueue();

    // Frames a second the pacing thread grabs; at most kFrameRate (set before starting).
    double frameRate = kFrameRate;
    // The video's codec and preset; none: `codecChoice` chooses from what this
    // machine encodes now (set before starting; benchmarks compare codecs).
    std::optional<CaptureEncoding> encoding;
    // Chooses the codec, and hears when HEVC drops frames in a recording's first
    // kEarlySeconds (set before starting; never null).
    CaptureCodecChoice* codecChoice = &CaptureCodecChoice::shared();
    // What the last start chose.
    const CaptureEncoding& encodingInUse() const { return encodingInUse_; }
    // Called on the capture queue with each frame appended to the encoder and its
    // time in the file, for benchmarks that compare the file with what was
    // grabbed. Set before starting.
    std::function<void(const CapturedImage& image, double fileTime)> onFrameAppended;

    static constexpr double kFrameRate = 60;  // at most this many frames a second
    static constexpr int64_t kAverageBitRate = 20'000'000;
    // HEVC that drops kEarlyDrops frames within this many seconds of the first
    // frame fell behind: later recordings use H.264. A frame or two lost to a
    // passing hiccup does not count.
    static constexpr double kEarlySeconds = 5;
    static constexpr int64_t kEarlyDrops = 3;

private:
    // The steps of a start once the grabber and the file are open: every count
    // and mark of an earlier recording cleared; the frame converter made ready.
    void resetRecordingState();
    void warmUpConverter();
    void handleScreenSample(const ScreenSample& sample);
    void runPacer(std::stop_token stop);
    void stopPacer();
    void holdLastPictureUntil(double endTime);
    void failDuringCapture(const std::string& message);
    void noteEarlyDrops(double pts);

    std::unique_ptr<SerialQueue> captureQueue_;
    std::unique_ptr<XScreenGrabber> grabber_;
    const std::shared_ptr<CaptureOrigin> captureOrigin_ = std::make_shared<CaptureOrigin>();
    std::jthread pacer_;
    std::shared_ptr<MediaWriter> assetWriter_;
    int videoInput_ = -1;
    FrameConverter converter_;             // used on the capture queue only
    std::optional<double> lastFrameTime_;  // capture queue; read by the stop after the queue is drained
    double sessionStartPts_ = 0;           // capture queue
    // The newest picture grabbed before the stop (capture queue), shown until the
    // stop when the encoder had no room for the frames before it.
    std::shared_ptr<const CapturedImage> latestImage_;
    std::atomic<double> stopTime_{-1};          // negative: not marked
    std::atomic<double> recordedDuration_{-1};  // negative: none
    CaptureEncoding encodingInUse_;
    bool earlyDropsNoted_ = false;  // capture queue
    int videoWidth_ = 0;            // even
    int videoHeight_ = 0;           // even
    std::filesystem::path outputPath_;
    std::atomic<bool> isCapturing_{false};
    std::atomic<bool> sessionStarted_{false};
    std::atomic<double> sessionStartTime_{0};
    std::atomic<bool> hasSessionStartTime_{false};
    mutable std::mutex audioInputMutex_;  // audioWriterInput_ is read from other threads
    std::shared_ptr<AudioWriterInput> audioWriterInput_;
    std::mutex failureMutex_;
    std::optional<std::string> writerFailure_;
    std::atomic<bool> hadAudio_{false};
    std::atomic<int64_t> framesOffered_{0};
    std::atomic<int64_t> framesWritten_{0};
    std::atomic<int64_t> framesDropped_{0};
    std::atomic<int64_t> framesDroppedBeforeQueue_{0};
};
