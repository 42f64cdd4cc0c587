#include "platform/media/hevc_size_rule.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "media_probe.h"
#include "media_test_patterns.h"
#include "platform/media/media_writer.h"

namespace fs = std::filesystem;

namespace {

TEST(HevcSizeRule, OnlySizesFromFiftyWideAndSixteenHighAreLibx265s) {
    struct Case {
        int width, height;
        bool handled;
    };
    const Case cases[] = {
        {2, 2, false},   {14, 200, false},  {1920, 14, false}, {16, 16, false},    {20, 1080, false},
        {48, 64, false}, {48, 8192, false}, {48, 16, false},   {50, 14, false},    {50, 16, true},
        {50, 50, true},  {52, 8192, true},  {3840, 16, true},  {1920, 1080, true}, {7680, 4320, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(libx265HandlesSize(c.width, c.height), c.handled) << c.width << " x " << c.height;
    }
}

class HevcSizeGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ostraval_hevc_size_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Whoever asks for HEVC at a size libx265 damages its memory at is refused before
// the encoder opens, and told to use H.264, which writes the same size.
TEST_F(HevcSizeGuardTest, TheWriterRefusesHevcWhereLibx265IsNotSafe) {
    for (const auto& [width, height] : {std::pair{48, 64}, {16, 16}, {2, 2}, {20, 1080}, {1920, 14}}) {
        const std::string size = std::to_string(width) + "×" + std::to_string(height);
        SCOPED_TRACE(size);
        auto created = MediaWriter::create(dir_ / (size + ".mp4"), MediaFileType::mpeg4);
        ASSERT_TRUE(created.ok());
        auto refused = (*created)->addVideoInput({VideoCodec::hevc, width, height, 1'000'000, 30, {}, 4});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message.rfind("HEVC cannot be encoded at " + size + ": ", 0), 0u)
            << refused.error().message;
        EXPECT_NE(refused.error().message.find("H.264"), std::string::npos) << refused.error().message;

        auto video = (*created)->addVideoInput({VideoCodec::h264, width, height, 1'000'000, 30, {}, 4});
        ASSERT_TRUE(video.ok()) << video.error().message;
        ASSERT_TRUE((*created)->startWriting().ok());
        const auto frame = media_test::indexPatternFrame(width, height, 0);
        ASSERT_TRUE((*created)->appendPixelBuffer(*video, frame.data(), width * 4, width, height, 0));
        ASSERT_TRUE((*created)->finishWriting().ok());
        const auto streams = media_test::probeStreams(dir_ / (size + ".mp4"));
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].at("codec_name"), "h264");
        EXPECT_EQ(streams[0].at("width"), std::to_string(width));
        EXPECT_EQ(streams[0].at("height"), std::to_string(height));
    }
}

}  // namespace
