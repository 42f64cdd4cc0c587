/*
 * Checks the writer settings that the screen capture derives from a frame size, a frame rate and
 * an encoding: the container, an owner-only file, the bit rate, key-frame spacing, picture hashes
 * and a size made even. A size table lists where a request for HEVC must be written in H.264
 * instead. A death test writes a second of frames at each size in that table under glibc's heap
 * checks and probes the codec of each file, so heap damage in the encoder ends the child process.
 */
#include "recording/capture_writer_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "../platform/media_test_patterns.h"
#include "../platform/writer_room.h"
#include "../support/glibc_heap_checks.h"
#include "../support/temporary_folder.h"
#include "capture_media_probe.h"
#include "recording/screen_capture_service.h"

namespace fs = std::filesystem;

namespace {

TEST(CaptureWriterSettings, EitherCodecKeepsTheBitRateKeyFramesPictureHashesAndEvenSize) {
    for (const CaptureEncoding& encoding : {kHevcCaptureEncoding, kH264CaptureEncoding}) {
        SCOPED_TRACE(encoding.preset);
        // Odd dimensions are rounded down, so 1281 x 721 becomes 1280 x 720.
        const CaptureWriterSettings settings = captureWriterSettings(1281, 721, 60, encoding);
        EXPECT_EQ(settings.fileType, MediaFileType::quickTimeMovie);
        EXPECT_TRUE(settings.writerOptions.ownerOnly);
        EXPECT_EQ(settings.video.codec, encoding.codec);
        EXPECT_EQ(settings.video.encoderPreset, encoding.preset);
        EXPECT_EQ(settings.video.averageBitRate, ScreenCaptureService::kAverageBitRate);
        EXPECT_EQ(settings.video.width, 1280);
        EXPECT_EQ(settings.video.height, 720);
        EXPECT_DOUBLE_EQ(settings.video.expectedFrameRate, 60);
        // Half a second between key frames means a key frame every 30 frames at the 60 fps asked
        // for here.
        EXPECT_DOUBLE_EQ(settings.video.keyframeIntervalSeconds, 0.5);
        EXPECT_GE(settings.video.queueCapacity, 8);
        EXPECT_TRUE(settings.video.pictureHashes) << "the codec measurement pays for them too";
    }
}

// Sizes where libx265 (3.5) corrupts its heap, and the first ones around them
// where it does not: the capture writes the unsafe ones in H.264.
struct SizeCase {
    const char* name;
    int width, height;
    VideoCodec written;
};
// The width is made even before the choice of codec. So 49 x 17 becomes 48 x 16 and is written in
// H.264, while 51 x 17 becomes 50 x 16 and stays HEVC.
const SizeCase kSizeCases[] = {
    {"a window shrunk to 48 x 18", 48, 18, VideoCodec::h264},
    {"36 x 20", 36, 20, VideoCodec::h264},
    {"34 x 18", 34, 18, VideoCodec::h264},
    {"the smallest libx265 opens", 16, 16, VideoCodec::h264},
    {"narrow and tall", 48, 1080, VideoCodec::h264},
    {"odd, made even to 48 x 16", 49, 17, VideoCodec::h264},
    {"too small for libx265 to open", 14, 200, VideoCodec::h264},
    {"short and wide, too small for libx265", 1920, 14, VideoCodec::h264},
    {"the narrowest safe width", 50, 16, VideoCodec::hevc},
    {"safe, odd", 51, 17, VideoCodec::hevc},
};

TEST(CaptureWriterSettings, HevcAtASizeWhereLibx265IsNotSafeIsWrittenInH264) {
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(c.name);
        const CaptureWriterSettings hevc = captureWriterSettings(c.width, c.height, 60, kHevcCaptureEncoding);
        EXPECT_EQ(hevc.video.codec, c.written);
        // The preset follows the codec that is actually written, not the codec that was asked for.
        EXPECT_EQ(hevc.video.encoderPreset,
                  c.written == VideoCodec::hevc ? kHevcCaptureEncoding.preset : kH264CaptureEncoding.preset);
        EXPECT_EQ(captureWriterSettings(c.width, c.height, 60, kH264CaptureEncoding).video.codec, VideoCodec::h264);
    }
}

// What went wrong writing a second of moving frames at each size with the
// capture's settings, asking for HEVC; none: every file holds the codec the
// table says.
std::optional<std::string> smallSizeFault(const fs::path& folder) {
    for (const SizeCase& c : kSizeCases) {
        const std::string at = std::string(c.name) + ": ";
        const CaptureWriterSettings settings = captureWriterSettings(c.width, c.height, 60, kHevcCaptureEncoding);
        const fs::path file = folder / (std::to_string(c.width) + "x" + std::to_string(c.height) + ".mov");
        auto created = MediaWriter::create(file, settings.fileType, settings.writerOptions);
        // The loop returns at the first failure, prefixed with the case's name, and the later
        // sizes are not tried.
        if (!created) return at + created.error().message;
        MediaWriter& writer = **created;
        auto video = writer.addVideoInput(settings.video);
        if (!video) return at + video.error().message;
        if (auto started = writer.startWriting(); !started) return at + started.error().message;
        writer.startSession(0);
        // Sixty frames stamped at k / 60 seconds make one second of video at the 60 fps the
        // settings expect.
        for (int k = 0; k < 60; ++k) {
            const auto pixels = media_test::indexPatternFrame(c.width, c.height, k * 97);
            if (!media_test::waitForWriterRoom(writer, *video)) return at + "the writer took no more frames";
            // The row stride is four bytes a pixel, for example 192 bytes for a row 48 pixels
            // wide.
            if (!writer.appendPixelBuffer(*video, pixels.data(), c.width * 4, c.width, c.height, k / 60.0)) {
                return at + "frame " + std::to_string(k) + " was refused";
            }
        }
        if (auto finished = writer.finishWriting(); !finished) return at + finished.error().message;
        // Reads the finished file back and requires exactly one stream, in the codec the table
        // names.
        const auto streams = capture_test::probeStreams(file);
        const std::string expected = c.written == VideoCodec::hevc ? "hevc" : "h264";
        if (streams.size() != 1 || streams[0].at("codec_name") != expected) {
            return at + "not written in " + expected;
        }
    }
    return std::nullopt;
}

}  // namespace

// In a process of its own, which must end normally with every file in the codec
// the table says: under glibc's heap checks, heap damage in the encoder aborts it.
TEST(CaptureWriterSettings, SmallSizesRecordWithoutHarmingTheProcess) {
    const GlibcHeapChecks heapChecks;
    // The threadsafe style runs the child by re-executing the test binary, so the child does not
    // inherit this process's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the exit code is checked; on failure the child's stderr carries the fault text.
    EXPECT_EXIT(
        {
            std::optional<std::string> fault = heapChecks.missingHere();
            if (!fault) {
                // Gone before the exit, which unwinds nothing.
                const TemporaryFolder folder("ostraval_small_sizes");
                // An empty path means the folder could not be made, and then the folder's error
                // becomes the fault.
                fault = folder.path().empty() ? folder.error() : smallSizeFault(folder.path());
            }
            if (fault) std::cerr << *fault << std::endl;
            std::exit(fault ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    // Without the heap checks the child still wrote and probed every file, but heap damage need
    // not have aborted it, so the test is marked as skipped.
    if (!heapChecks.on()) GTEST_SKIP() << "only the codecs were checked: " << heapChecks.reason();
}
