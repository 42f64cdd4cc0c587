#include "recording/capture_writer_settings.h"

#include <gtest/gtest.h>

#include "recording/screen_capture_service.h"

namespace {

TEST(CaptureCodecRule, HevcWhereTheCpusSustainItElseH264) {
    struct Case {
        const char* name;
        int cpus;
        int width;
        int height;
        double fps;
        VideoCodec codec;
    };
    const Case cases[] = {
        {"8 cores, 1080p60", 8, 1920, 1080, 60, VideoCodec::hevc},
        {"16 cores, 1080p60", 16, 1920, 1080, 60, VideoCodec::hevc},
        {"6 cores, 1080p60", 6, 1920, 1080, 60, VideoCodec::h264},
        {"4 cores, 1080p60", 4, 1920, 1080, 60, VideoCodec::h264},
        {"2 cores, 1080p60", 2, 1920, 1080, 60, VideoCodec::h264},
        {"1 core, 1080p60", 1, 1920, 1080, 60, VideoCodec::h264},
        {"4 cores, 1080p30", 4, 1920, 1080, 30, VideoCodec::hevc},
        {"2 cores, 1080p30", 2, 1920, 1080, 30, VideoCodec::h264},
        {"2 cores, 720p30", 2, 1280, 720, 30, VideoCodec::hevc},
        {"2 cores, 720p60", 2, 1280, 720, 60, VideoCodec::h264},
        {"8 cores, 1440p60", 8, 2560, 1440, 60, VideoCodec::h264},
        {"16 cores, 1440p60", 16, 2560, 1440, 60, VideoCodec::hevc},
        {"8 cores, 2160p60", 8, 3840, 2160, 60, VideoCodec::h264},
        {"8 cores, a 800 x 600 window at 60", 8, 800, 600, 60, VideoCodec::hevc},
        {"no CPU count (0) counts as one", 0, 640, 360, 30, VideoCodec::hevc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureEncoding encoding = captureEncoding(c.cpus, c.width, c.height, c.fps);
        EXPECT_EQ(encoding.codec, c.codec);
        EXPECT_FALSE(encoding.preset.empty());
    }
}

TEST(CaptureWriterSettings, EitherCodecKeepsTheBitRateKeyFramesAndEvenSize) {
    for (const CaptureEncoding& encoding : {captureEncoding(8, 1920, 1080, 60), captureEncoding(2, 1920, 1080, 60)}) {
        SCOPED_TRACE(encoding.preset);
        const CaptureWriterSettings settings = captureWriterSettings(1281, 721, 60, encoding);
        EXPECT_EQ(settings.fileType, MediaFileType::quickTimeMovie);
        EXPECT_TRUE(settings.writerOptions.ownerOnly);
        EXPECT_EQ(settings.video.codec, encoding.codec);
        EXPECT_EQ(settings.video.encoderPreset, encoding.preset);
        EXPECT_EQ(settings.video.averageBitRate, ScreenCaptureService::kAverageBitRate);
        EXPECT_EQ(settings.video.width, 1280);
        EXPECT_EQ(settings.video.height, 720);
        EXPECT_DOUBLE_EQ(settings.video.expectedFrameRate, 60);
        EXPECT_DOUBLE_EQ(settings.video.keyframeIntervalSeconds, 0.5);
        EXPECT_GE(settings.video.queueCapacity, 8);
    }
}

}  // namespace
