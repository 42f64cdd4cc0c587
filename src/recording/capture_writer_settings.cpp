#include "recording/capture_writer_settings.h"

#include <algorithm>
#include <cmath>

#include "platform/media/hevc_size_rule.h"
#include "recording/screen_capture_service.h"

CaptureWriterSettings captureWriterSettings(int width, int height, double fps, const CaptureEncoding& requested) {
    const CaptureEncoding& encoding =
        requested.codec == VideoCodec::hevc && !libx265HandlesSize(width & ~1, height & ~1) ? kH264CaptureEncoding
                                                                                            : requested;
    CaptureWriterSettings settings;
    settings.fileType = MediaFileType::quickTimeMovie;
    settings.writerOptions.ownerOnly = true;
    // In fragments of at most a quarter second: a recording cut off by a kill or a crash
    // keeps all but its last fragment. A finished fragmented file seeks as fast as
    // one written in one piece (player_bench).
    settings.writerOptions.fragmented = true;

    VideoInputSettings& video = settings.video;
    video.codec = encoding.codec;
    video.width = width & ~1;
    video.height = height & ~1;
    video.averageBitRate = ScreenCaptureService::kAverageBitRate;
    video.expectedFrameRate = fps;
    video.encoderPreset = encoding.preset;
    // A key frame every half second: the editor's player seeks by decoding from
    // the key frame before the target, so this bounds how long a seek takes.
    video.keyframeIntervalSeconds = 0.5;
    // Each picture decoded at its own time: frames come unevenly (the encoder drops
    // what it has no room for), and with pictures reordered around such gaps the
    // fragmented file's track would run past its last picture.
    video.reorderedPictures = false;
    // A hash of every HEVC picture, by which the editor and the export tell damaged
    // pictures that its decoder would show without a word. The codec measurement
    // encodes with these settings, so its rate includes the hashing.
    video.pictureHashes = true;
    // Half a second of 1080p frames (yuv420p, about 100 MB at most) may wait for
    // the encoder: enough to ride out its slow first frames and a passing load on
    // the machine. Larger captures get fewer, never under eight.
    constexpr int64_t kQueueBudgetBytes = 100'000'000;
    const int64_t frameBytes = int64_t(video.width) * video.height * 3 / 2;
    video.queueCapacity =
        static_cast<int>(std::clamp<int64_t>(kQueueBudgetBytes / std::max<int64_t>(frameBytes, 1), 8, 32));
    // And never more than a quarter of a second of frames: a machine that cannot
    // keep up drops frames (counted by the capture) rather than falling further
    // behind the clock, and a kill loses no more than the frames still waiting.
    video.maxQueuedSeconds = kMaxQueuedSeconds;
    return settings;
}
