// Decoding into huge-page pictures must give exactly the pictures of the decoder's
// own buffers: same planes, same bytes, with one decoder thread and with many.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media_test_patterns.h"
#include "writer_room.h"
#include "platform/media/media_reader.h"
#include "platform/media/media_writer.h"
#include "../support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

// Large enough for the huge-page path (a 1080p yuv420p picture is over 2 MiB).
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 12;
constexpr int kMovieFps = 30;

class HugePagePicturesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_.emplace("ostraval_huge_pictures");
        dir_ = folder_->path();
        ASSERT_FALSE(dir_.empty()) << folder_->error();
        auto writer = MediaWriter::create(dir_ / "video.mov", MediaFileType::quickTimeMovie);
        ASSERT_TRUE(writer.ok());
        VideoInputSettings settings{VideoCodec::hevc, kWidth, kHeight, 4'000'000, double(kMovieFps), {}, 256};
        settings.keyframeIntervalSeconds = 0.2;
        auto video = (*writer)->addVideoInput(settings);
        ASSERT_TRUE(video.ok());
        ASSERT_TRUE((*writer)->startWriting().ok());
        (*writer)->startSession(0);
        for (int k = 0; k < kFrames; ++k) {
            const auto frame = media_test::indexPatternFrame(kWidth, kHeight, k);
            ASSERT_TRUE(media_test::waitForWriterRoom(**writer, *video));
            ASSERT_TRUE(
                (*writer)->appendPixelBuffer(*video, frame.data(), kWidth * 4, kWidth, kHeight, double(k) / kMovieFps));
        }
        ASSERT_TRUE((*writer)->finishWriting().ok());
    }
    static void TearDownTestSuite() { folder_.reset(); }
    static std::optional<TemporaryFolder> folder_;
    static fs::path dir_;
};
std::optional<TemporaryFolder> HugePagePicturesTest::folder_;
fs::path HugePagePicturesTest::dir_;

// The visible bytes of every plane, row by row (strides may differ).
std::vector<uint8_t> visibleBytes(const VideoFrame& frame) {
    std::vector<uint8_t> bytes;
    const AVFrame* av = frame.avFrame();
    const int planes = frame.format() == PixelFormat::bgra ? 1 : 3;
    for (int p = 0; p < planes; ++p) {
        const int rowBytes = p == 0 ? (planes == 1 ? av->width * 4 : av->width) : (av->width + 1) / 2;
        const int rows = p == 0 ? av->height : (av->height + 1) / 2;
        for (int y = 0; y < rows; ++y) {
            const uint8_t* row = av->data[p] + std::ptrdiff_t(y) * av->linesize[p];
            bytes.insert(bytes.end(), row, row + rowBytes);
        }
    }
    return bytes;
}

// Decodes every frame in the decoder's own format and returns the visible bytes of each, in order.
// If the open fails it returns no frames, and the caller's size check then fails.
std::vector<std::vector<uint8_t>> allFrames(const fs::path& file, int threads, bool hugePages) {
    MediaReaderOptions options;
    options.decoderThreads = threads;
    options.decodeOnHugePages = hugePages;
    auto reader = MediaReader::open(file, options);
    EXPECT_TRUE(reader.ok());
    std::vector<std::vector<uint8_t>> frames;
    if (!reader.ok()) return frames;
    while (auto frame = (*reader)->readVideoFrame()) {
        EXPECT_EQ(frame->frame.width(), kWidth);
        EXPECT_EQ(frame->frame.height(), kHeight);
        frames.push_back(visibleBytes(frame->frame));
    }
    // The loop must stop at the end of the file, not at a read error.
    EXPECT_FALSE((*reader)->error().has_value());
    return frames;
}

}  // namespace

TEST_F(HugePagePicturesTest, EveryFrameMatchesTheDecodersOwnBuffers) {
    const fs::path file = dir_ / "video.mov";
    // The reference decodes on the decoder's own buffers with a single thread.
    const auto reference = allFrames(file, 1, false);
    ASSERT_EQ(int(reference.size()), kFrames);
    // Each huge-page setting is checked with 1 and with 0 decoder threads, frame by frame, against
    // the same reference.
    for (int threads : {1, 0}) {
        SCOPED_TRACE("decoder threads " + std::to_string(threads));
        const auto huge = allFrames(file, threads, true);
        ASSERT_EQ(huge.size(), reference.size());
        for (std::size_t k = 0; k < reference.size(); ++k) {
            // Comparing with == inside EXPECT_TRUE reports only the frame number, not two
            // multi-megabyte byte vectors.
            EXPECT_TRUE(huge[k] == reference[k]) << "frame " << k;
        }
    }
}

TEST_F(HugePagePicturesTest, SeekingGivesTheSameConvertedFrame) {
    const fs::path file = dir_ / "video.mov";
    // 0.25 s lies between frames, so it gives frame 7 (7.5 floored). 10/30 s is an exact frame
    // time, and the 1e-9 stops 10/30 × 30 from flooring to 9.
    for (double seconds : {0.0, 0.25, 10.0 / kMovieFps}) {
        SCOPED_TRACE("at " + std::to_string(seconds));
        std::vector<std::vector<uint8_t>> pictures;
        for (bool hugePages : {false, true}) {
            MediaReaderOptions options;
            options.decoderThreads = 1;
            options.decodeOnHugePages = hugePages;
            auto reader = MediaReader::open(file, options);
            ASSERT_TRUE(reader.ok());
            // Scaled to 640 × 360 bgra, so visibleBytes takes its single-plane path here.
            auto frame = (*reader)->frameAt(seconds, 640, 360, PixelFormat::bgra);
            ASSERT_TRUE(frame.ok()) << frame.error().message;
            EXPECT_EQ(media_test::readIndexPattern(frame->frame.data(), frame->frame.stride(), 0, 0, 640, 360),
                      int(std::floor(seconds * kMovieFps + 1e-9)));
            pictures.push_back(visibleBytes(frame->frame));
        }
        // With and without huge pages, the converted picture must be byte for byte the same.
        EXPECT_TRUE(pictures[0] == pictures[1]);
    }
}
