#include "recording/capture_writer_settings.h"

#include <algorithm>

#include "recording/screen_capture_service.h"

CaptureWriterSettings captureWriterSettings(int width, int height) {
    CaptureWriterSettings settings;
    settings.fileType = MediaFileType::quickTimeMovie;
    settings.writerOptions.ownerOnly = true;

    VideoInputSettings& video = settings.video;
    video.codec = VideoCodec::hevc;
    video.width = width & ~1;
    video.height = height & ~1;
    video.averageBitRate = ScreenCaptureService::kAverageBitRate;
    video.expectedFrameRate = ScreenCaptureService::kFrameRate;
    // "ultrafast" keeps up with 1080p at 60 frames a second on 8 cores (about 128
    // frames a second there). With 2 cores it manages about 37: the encoder's
    // queue fills and frames are dropped, so a 60 Hz capture records about 35–40
    // frames a second with the same timing.
    video.encoderPreset = "ultrafast";
    // A key frame every half second: the editor's player seeks by decoding from
    // the key frame before the target, so this bounds how long a seek takes.
    video.keyframeIntervalSeconds = 0.5;
    // Half a second of 1080p frames (yuv420p, about 100 MB at most) may wait for
    // the encoder: enough to ride out its slow first frames and a passing load on
    // the machine. Larger captures get fewer, never under eight.
    constexpr int64_t kQueueBudgetBytes = 100'000'000;
    const int64_t frameBytes = int64_t(video.width) * video.height * 3 / 2;
    video.queueCapacity =
        static_cast<int>(std::clamp<int64_t>(kQueueBudgetBytes / std::max<int64_t>(frameBytes, 1), 8, 32));
    return settings;
}
