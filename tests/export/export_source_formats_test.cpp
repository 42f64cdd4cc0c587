// Recordings replaced by movies from other programs, whose pictures decode to
// other formats than yuv420p (packed RGB, 4:4:4, 10-bit), export as the same
// movie in plain 4:2:0 does, from their very first picture: the reader hands
// every picture out in the format it states.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../platform/coded_movie.h"
#include "export/video_export_service.h"
#include "export_fixture.h"

using namespace export_test;

namespace {

struct SourceFormat {
    const char* name;
    const char* encoder;
    AVPixelFormat format;
};

bool hasEncoder(const char* name) { return avcodec_find_encoder_by_name(name) != nullptr; }

}  // namespace

TEST_F(ExportTest, MoviesDecodedToOtherFormatsExportAsTheirFourTwoZeroTake) {
    const SourceFormat reference{"H.264 4:2:0", "libx264", AV_PIX_FMT_YUV420P};
    const SourceFormat formats[] = {
        {"QuickTime RLE rgb24", "qtrle", AV_PIX_FMT_RGB24},   {"H.264 4:4:4", "libx264", AV_PIX_FMT_YUV444P},
        {"HEVC 4:4:4", "libx265", AV_PIX_FMT_YUV444P},        {"HEVC 10-bit", "libx265", AV_PIX_FMT_YUV420P10LE},
        {"H.264 High 10", "libx264", AV_PIX_FMT_YUV420P10LE},
    };
    media_test::CodedMovie movie;
    movie.width = kWidth;
    movie.height = kHeight;
    movie.fps = 30;
    movie.frames = 60;
    // Cut over the key frame at 1 s: the second range starts with a seek too.
    EditProject project = plainProject(recording(), movie.fps);
    project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), 0.8, 1.2});

    const auto exportOf = [&](const SourceFormat& source) {
        fs::remove_all(recording());
        fs::create_directories(recording());
        movie.encoder = source.encoder;
        movie.pixelFormat = source.format;
        media_test::writeCodedMovie(recording() / "video.mov", movie);
        std::vector<OutputFrame> frames;
        if (::testing::Test::HasFatalFailure()) return frames;
        VideoExportService service(logFile());
        auto result = service.exportProject(project, out(), {});
        EXPECT_TRUE(result.ok()) << result.error().errorDescription();
        if (result.ok()) frames = readFrames(out());
        fs::remove(out());
        return frames;
    };

    ASSERT_TRUE(hasEncoder(reference.encoder));
    const std::vector<OutputFrame> expected = exportOf(reference);
    ASSERT_EQ(expected.size(), 48u);
    for (const SourceFormat& source : formats) {
        SCOPED_TRACE(source.name);
        if (!hasEncoder(source.encoder)) {
            ADD_FAILURE() << "FFmpeg has no " << source.encoder << " encoder here";
            continue;
        }
        const std::vector<OutputFrame> frames = exportOf(source);
        ASSERT_EQ(frames.size(), expected.size());
        // Every picture, the first ones after each seek (0 and 24) most of all, as
        // close to the 4:2:0 take's as two lossy takes of one picture come; colours
        // read from the wrong planes or depth fall far below (under 15 dB).
        for (size_t j = 0; j < frames.size(); ++j) {
            const VideoFrame& a = frames[j].bgra;
            const VideoFrame& b = expected[j].bgra;
            ASSERT_EQ(a.width(), b.width());
            ASSERT_EQ(a.height(), b.height());
            const double psnr = media_test::bgraPsnr(a.data(), a.stride(), b.data(), b.stride(), a.width(), a.height());
            EXPECT_GE(psnr, 30.0) << "picture " << j;
        }
    }
}
