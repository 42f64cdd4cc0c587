#include "recording/capture_writer_settings.h"

#include <gtest/gtest.h>

#include "recording/screen_capture_service.h"

namespace {

TEST(CaptureWriterSettings, EitherCodecKeepsTheBitRateKeyFramesPictureHashesAndEvenSize) {
    for (const CaptureEncoding& encoding : {kHevcCaptureEncoding, kH264CaptureEncoding}) {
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
        EXPECT_TRUE(settings.video.pictureHashes) << "the codec measurement pays for them too";
    }
}

}  // namespace
