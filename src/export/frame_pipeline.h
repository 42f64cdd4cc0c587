// The export's frame pipeline: a decode thread that reads the screen (and camera)
// recording through the plan's keep ranges, and compose threads that draw each
// output frame and convert it for the encoder, ahead of the writer; the export's
// thread takes the frames in order with next(). Owned by one export; stop() (or
// the destructor) joins every thread it started.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QImage>

#include "export/export_error.h"
#include "export/export_frame_composer.h"
#include "export/export_plan.h"
#include "platform/media/media_reader.h"
#include "platform/media/media_writer.h"
#include "platform/media/video_frame.h"
#include "support/result.h"

// The screen reader's state when a frame was planned (numbers as the log prints them).
enum class ReaderStatus { reading = 1, completed = 2, failed = 3 };

class VideoFramePool;
struct SharedPicture;
using PicturePtr = std::shared_ptr<SharedPicture>;

// One output frame as the decode thread planned it.
struct FrameJob {
    int64_t sequence = 0;  // order of consumption
    int rangeIndex = 0;
    int64_t k = 0;  // frame index within the range
    double src = 0;
    double out = 0;
    PicturePtr screen;  // none: the frame is skipped
    PicturePtr camera;
    ReaderStatus readerStatus = ReaderStatus::reading;
};

struct ComposedFrame {
    FrameJob job;
    VideoFrame yuv;  // empty when skipped or when composition failed
};

class FramePipeline {
public:
    struct Setup {
        std::filesystem::path videoPath;
        std::filesystem::path cameraPath;  // empty: no camera
        double cameraStartDelay = 0;
        // From this time on (the screen's clock) the camera's pictures have stopped
        // early (cameraShownUntil): the bubble is left out.
        double cameraShownUntil = std::numeric_limits<double>::infinity();
        const ExportPlan* plan = nullptr;
        int fps = 60;
        int sourceWidth = 0;
        int sourceHeight = 0;
        int outputWidth = 0;
        int outputHeight = 0;
        int decoderThreads = 2;
    };

    explicit FramePipeline(Setup setup);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Opens the readers; their failure is the export's.
    Result<void, ExportError> open();
    // The decoder starts first: its first frame after the seek is the longest wait.
    void startDecoding();
    // The compose threads, one per composer. They compose as soon as frames come but
    // take the writer's frames only once attachWriter() has given it.
    void startComposing(std::vector<ExportFrameComposer> composers);
    void attachWriter(MediaWriter* writer, int videoInput);
    // Stops and joins every thread; frames not yet taken are dropped.
    void stop();

    // The next frame in order. Waits in 10 ms slices and gives up (none) as soon
    // as `cancelled` says so, or when the pipeline failed (see error()).
    std::optional<ComposedFrame> next(const std::function<bool()>& cancelled);
    std::optional<ExportError> error();
    // Damaged packets of the screen recording the decoder skipped (each shows as the
    // picture before it); complete once the decoding has finished.
    int64_t lostPacketCount() const { return lostPackets_.load(); }

private:
    void failWith(ExportError error);
    bool issue(FrameJob job);
    // The decode thread: plans every output frame of the keep ranges, in order.
    struct ScreenReading;
    struct CameraReading;
    void decodeAll();
    bool canDecodeThrough(const ScreenReading& screen, double s) const;
    bool seekScreen(ScreenReading& screen, double s);
    void readScreenUpTo(ScreenReading& screen, double src);
    bool checkScreenPicture(ScreenReading& screen, double src, double s);
    double damagedStretchEnd(ScreenReading& screen);
    CameraReading seekCamera(double s);
    void readCameraUpTo(CameraReading& camera, double src, double e);
    // `helper`: every compose thread but the first, which composes only when the
    // first falls behind.
    void composeLoop(ExportFrameComposer& composer, bool helper);

    Setup setup_;
    std::shared_ptr<VideoFramePool> pool_;
    std::vector<ExportFrameComposer> composers_;
    std::unique_ptr<MediaReader> screen_;
    std::unique_ptr<MediaReader> camera_;
    std::thread decoder_;
    std::vector<std::thread> composeThreads_;
    std::atomic<int64_t> lostPackets_{0};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FrameJob> jobs_;
    std::map<int64_t, ComposedFrame> done_;
    MediaWriter* writer_ = nullptr;  // none until attachWriter()
    int videoInput_ = 0;
    int64_t issued_ = 0;
    int64_t nextToConsume_ = 0;
    int64_t capacity_ = 16;
    bool decodeFinished_ = false;
    bool stopping_ = false;
    std::optional<ExportError> failure_;
};
