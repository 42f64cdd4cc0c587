// Recordings replaced by movies from other programs, whose pictures decode to
// other formats than yuv420p (packed RGB, 4:4:4, 10-bit) or are stored in other
// colours (full range, BT.601, gray), export as the same movie in plain 4:2:0 or
// as RGB does, from their very first picture: the reader hands every picture out
// in the format and colours it states.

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

TEST_F(ExportTest, MoviesStoredInOtherColoursExportAsTheSamePicturesStoredAsRgb) {
    struct Case {
        const char* name;
        const char* encoder;
        AVPixelFormat format;
        AVColorRange range;
        AVColorSpace space;
        bool grey = false;
    };
    const Case cases[] = {
        {"MJPEG yuvj420p, BT.601 full range", "mjpeg", AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG, AVCOL_SPC_BT470BG},
        {"H.264 BT.709 full range (color_range pc)", "libx264", AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, AVCOL_SPC_BT709},
        {"H.264 BT.601 limited range", "libx264", AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_SMPTE170M},
        {"FFV1 gray, untagged", "ffv1", AV_PIX_FMT_GRAY8, AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, true},
    };
    media_test::CodedMovie movie;
    movie.width = kWidth;
    movie.height = kHeight;
    movie.fps = 30;
    movie.frames = 60;
    EditProject project = plainProject(recording(), movie.fps);
    project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), 0.8, 1.2});

    // The source's pictures as the reader converts them to BGRA (as thumbnails are
    // made), and the export's.
    struct Taken {
        std::vector<OutputFrame> read;
        std::vector<OutputFrame> exported;
    };
    const auto take = [&](const char* encoder, AVPixelFormat format, AVColorRange range, AVColorSpace space,
                          bool grey) {
        Taken taken;
        fs::remove_all(recording());
        fs::create_directories(recording());
        movie.encoder = encoder;
        movie.pixelFormat = format;
        movie.colorRange = range;
        movie.colorSpace = space;
        movie.isGrey = grey;
        media_test::writeCodedMovie(recording() / "video.mov", movie);
        if (::testing::Test::HasFatalFailure()) return taken;
        taken.read = readFrames(recording() / "video.mov");
        VideoExportService service(logFile());
        auto result = service.exportProject(project, out(), {});
        EXPECT_TRUE(result.ok()) << result.error().errorDescription();
        if (result.ok()) taken.exported = readFrames(out());
        fs::remove(out());
        return taken;
    };
    const auto expectClose = [](const std::vector<OutputFrame>& frames, const std::vector<OutputFrame>& expected,
                                const char* what) {
        ASSERT_EQ(frames.size(), expected.size()) << what;
        for (size_t j = 0; j < frames.size(); ++j) {
            const VideoFrame& a = frames[j].bgra;
            const VideoFrame& b = expected[j].bgra;
            ASSERT_EQ(a.width(), b.width());
            ASSERT_EQ(a.height(), b.height());
            // Two lossy takes of one picture come this close (40 dB and more); colours
            // read with the wrong range or matrix come to 31 dB at most.
            EXPECT_GE(media_test::bgraPsnr(a.data(), a.stride(), b.data(), b.stride(), a.width(), a.height()), 35.0)
                << what << " picture " << j;
            // A light grey window stays light grey, not white.
            const int x = a.width() / 8;
            const int y = a.height() * 7 / 8;
            const uint8_t* p = a.data() + ptrdiff_t(y) * a.stride() + x * 4;
            for (int channel = 0; channel < 3; ++channel) {
                EXPECT_NEAR(p[channel], media_test::kLightGrey, 2)
                    << what << " picture " << j << " channel " << channel;
            }
        }
    };

    ASSERT_TRUE(media_test::inLightGreyBlock(kWidth, kHeight, kWidth / 8, kHeight * 7 / 8));
    for (const bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "in grey" : "in colour");
        // The export makes 4:2:0 of any source: the same pictures stored as RGB
        // export as the others should. As read, a source keeps its 4:2:0 chroma: in
        // colour, the pictures read as one recorded are what the others should read as.
        const Taken rgb = take("qtrle", AV_PIX_FMT_RGB24, AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, grey);
        ASSERT_EQ(rgb.read.size(), 60u);
        ASSERT_EQ(rgb.exported.size(), 48u);
        const Taken recorded =
            grey ? Taken{} : take("libx265", AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_BT709, false);
        for (const Case& c : cases) {
            if (c.grey != grey) continue;
            SCOPED_TRACE(c.name);
            if (!hasEncoder(c.encoder)) {
                ADD_FAILURE() << "FFmpeg has no " << c.encoder << " encoder here";
                continue;
            }
            const Taken taken = take(c.encoder, c.format, c.range, c.space, c.grey);
            expectClose(taken.read, grey ? rgb.read : recorded.read, "read");
            expectClose(taken.exported, rgb.exported, "exported");
        }
    }
}
