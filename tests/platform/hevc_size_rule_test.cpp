// The writer's own guard against libx265's small sizes: whoever asks for HEVC at a
// size where libx265 damages its memory is refused before the encoder opens.
#include "platform/media/hevc_size_rule.h"

#include <string>

#include <gtest/gtest.h>

#include "../support/temporary_folder.h"
#include "media_probe.h"
#include "media_test_patterns.h"
#include "platform/media/media_writer.h"

namespace {

// HEVC is refused at the unsafe sizes, with a message that names the size and
// H.264, which then writes the same size; at the smallest safe sizes it is written.
TEST(HevcSizeGuard, TheWriterRefusesHevcWhereLibx265IsNotSafeAndWritesItWhereItIs) {
    const TemporaryFolder folder("ostraval_hevc_size");
    ASSERT_FALSE(folder.path().empty()) << folder.error();
    struct Case {
        int width, height;
        bool hevcRefused;
    };
    const Case cases[] = {
        {48, 64, true}, {16, 16, true}, {2, 2, true},    {20, 1080, true}, {1920, 14, true},
        {48, 16, true}, {50, 14, true}, {50, 16, false}, {64, 16, false},
    };
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + "×" + std::to_string(c.height);
        SCOPED_TRACE(size);
        const auto file = folder.path() / (size + ".mp4");
        auto created = MediaWriter::create(file, MediaFileType::mpeg4);
        ASSERT_TRUE(created.ok());
        auto video = (*created)->addVideoInput({VideoCodec::hevc, c.width, c.height, 1'000'000, 30, {}, 4});
        ASSERT_EQ(!video.ok(), c.hevcRefused);
        std::string expectedCodec = "hevc";
        if (c.hevcRefused) {
            EXPECT_EQ(video.error().message.rfind("HEVC cannot be encoded at " + size + ": ", 0), 0u)
                << video.error().message;
            EXPECT_NE(video.error().message.find("H.264"), std::string::npos) << video.error().message;
            video = (*created)->addVideoInput({VideoCodec::h264, c.width, c.height, 1'000'000, 30, {}, 4});
            ASSERT_TRUE(video.ok()) << video.error().message;
            expectedCodec = "h264";
        }
        ASSERT_TRUE((*created)->startWriting().ok());
        const auto frame = media_test::indexPatternFrame(c.width, c.height, 0);
        ASSERT_TRUE((*created)->appendPixelBuffer(*video, frame.data(), c.width * 4, c.width, c.height, 0));
        ASSERT_TRUE((*created)->finishWriting().ok());
        const auto streams = media_test::probeStreams(file);
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].at("codec_name"), expectedCodec);
        EXPECT_EQ(streams[0].at("width"), std::to_string(c.width));
        EXPECT_EQ(streams[0].at("height"), std::to_string(c.height));
    }
}

}  // namespace
