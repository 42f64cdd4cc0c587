#include "platform/media/video_frame.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/media/video_frame_pool.h"

TEST(FrameConverter, BgraBecomesBt709LimitedRangeYuvAndBack) {
    struct Case {
        const char* name;
        int r, g, b;
        int y, u, v;
    };
    const Case cases[] = {
        {"black", 0, 0, 0, 16, 128, 128},       {"white", 255, 255, 255, 235, 128, 128},
        {"grey", 128, 128, 128, 126, 128, 128}, {"red", 255, 0, 0, 63, 102, 240},
        {"green", 0, 255, 0, 173, 42, 26},      {"blue", 0, 0, 255, 32, 240, 118},
    };
    // Odd sizes too: the last column and row have no partner for their chroma.
    for (const auto& [w, h] : {std::pair{64, 32}, std::pair{5, 3}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            VideoFrame bgra = VideoFrame::allocate(w, h, PixelFormat::bgra);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    uint8_t* p = bgra.data() + y * bgra.stride() + 4 * x;
                    p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r), p[3] = 255;
                }
            }
            VideoFrame yuv = VideoFrame::allocate(w, h, PixelFormat::yuv420p);
            FrameConverter converter;
            ASSERT_TRUE(converter.convert(bgra, yuv));
            EXPECT_NEAR(yuv.data(0)[(h - 1) * yuv.stride(0) + w - 1], c.y, 1);
            EXPECT_NEAR(yuv.data(1)[((h - 1) / 2) * yuv.stride(1) + (w - 1) / 2], c.u, 1);
            EXPECT_NEAR(yuv.data(2)[((h - 1) / 2) * yuv.stride(2) + (w - 1) / 2], c.v, 1);

            VideoFrame back = VideoFrame::allocate(w, h, PixelFormat::bgra);
            ASSERT_TRUE(converter.convert(yuv, back));
            const uint8_t* p = back.data() + (h / 2) * back.stride() + 4 * (w / 2);
            EXPECT_NEAR(p[0], c.b, 3);
            EXPECT_NEAR(p[1], c.g, 3);
            EXPECT_NEAR(p[2], c.r, 3);
        }
    }
}

// One converter serves pictures of several sizes in turn (a screen and a camera in the
// export): each conversion must use its own sizes and colours, also after more kinds
// of conversion than it keeps at once have pushed the first one out.
TEST(FrameConverter, AlternatingSizesEachConvertWithTheirOwnContext) {
    const auto solidYuv = [](int w, int h, int y, int u, int v) {
        VideoFrame frame = VideoFrame::allocate(w, h, PixelFormat::yuv420p);
        for (int row = 0; row < h; ++row) std::fill_n(frame.data(0) + row * frame.stride(0), w, uint8_t(y));
        for (int row = 0; row < (h + 1) / 2; ++row) {
            std::fill_n(frame.data(1) + row * frame.stride(1), (w + 1) / 2, uint8_t(u));
            std::fill_n(frame.data(2) + row * frame.stride(2), (w + 1) / 2, uint8_t(v));
        }
        return frame;
    };
    const VideoFrame red = solidYuv(64, 32, 63, 102, 240);
    const VideoFrame blue = solidYuv(32, 18, 32, 240, 118);
    struct Target {
        int w, h;
    };
    const Target targets[] = {{64, 32}, {32, 18}, {16, 8}, {8, 4}, {40, 20}, {64, 32}};
    FrameConverter converter;
    for (int round = 0; round < 2; ++round) {
        for (const Target& t : targets) {
            for (const VideoFrame* source : {&red, &blue}) {
                SCOPED_TRACE(std::to_string(source->width()) + " to " + std::to_string(t.w) + "x" +
                             std::to_string(t.h));
                VideoFrame out = VideoFrame::allocate(t.w, t.h, PixelFormat::bgra);
                ASSERT_TRUE(converter.convert(*source, out));
                const uint8_t* p = out.data() + (t.h / 2) * out.stride() + 4 * (t.w / 2);
                const bool isRed = source == &red;
                EXPECT_NEAR(p[0], isRed ? 0 : 255, 3);
                EXPECT_NEAR(p[2], isRed ? 255 : 0, 3);
            }
        }
    }
}

// Every pixel different, at widths that end inside and outside runs of eight and of
// sixteen and at an odd height: each luma and each 2x2 chroma average must match the
// BT.709 formulas, so a pixel taken from the wrong place or a block averaged with the
// wrong neighbours shows.
TEST(FrameConverter, BgraToYuvMatchesTheFormulasPixelByPixel) {
    for (const auto& [w, h] : {std::pair{37, 5}, std::pair{64, 4}, std::pair{9, 1}, std::pair{61, 3}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        VideoFrame bgra = VideoFrame::allocate(w, h, PixelFormat::bgra);
        const auto pixel = [&](int x, int y) { return bgra.data() + y * bgra.stride() + 4 * x; };
        unsigned seed = 12345;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    seed = seed * 1103515245u + 12345u;
                    pixel(x, y)[c] = uint8_t(seed >> 16);
                }
                pixel(x, y)[3] = 255;
            }
        }
        VideoFrame yuv = VideoFrame::allocate(w, h, PixelFormat::yuv420p);
        FrameConverter converter;
        ASSERT_TRUE(converter.convert(bgra, yuv));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = pixel(x, y);
                const double luma = 16 + 219 * (0.2126 * p[2] + 0.7152 * p[1] + 0.0722 * p[0]) / 255;
                ASSERT_NEAR(yuv.data(0)[y * yuv.stride(0) + x], luma, 1) << x << "," << y;
            }
        }
        for (int cy = 0; cy < (h + 1) / 2; ++cy) {
            for (int cx = 0; cx < (w + 1) / 2; ++cx) {
                double r = 0, g = 0, b = 0;
                // A last odd column or row stands in for its missing partner.
                for (int y : {2 * cy, std::min(2 * cy + 1, h - 1)}) {
                    for (int x : {2 * cx, std::min(2 * cx + 1, w - 1)}) {
                        b += pixel(x, y)[0] / 4.0, g += pixel(x, y)[1] / 4.0, r += pixel(x, y)[2] / 4.0;
                    }
                }
                const double u = 128 + 224 * (-0.1146 * r - 0.3854 * g + 0.5 * b) / 255;
                const double v = 128 + 224 * (0.5 * r - 0.4542 * g - 0.0458 * b) / 255;
                ASSERT_NEAR(yuv.data(1)[cy * yuv.stride(1) + cx], u, 1) << cx << "," << cy;
                ASSERT_NEAR(yuv.data(2)[cy * yuv.stride(2) + cx], v, 1) << cx << "," << cy;
            }
        }
    }
}

// Pictures of 2 MiB and more get a buffer of their own (on huge pages): laid out as
// FFmpeg lays its own, every byte of every plane writable.
// What a decoded picture's tags say of its colours, and which pictures VideoFrame
// takes as they are: the ones in its own colours, as the media writer tags its
// movies (and as it takes untagged yuv420p); the reader converts the others.
TEST(FrameConverter, PicturesTakeTheColoursTheirTagsStateAndUntaggedOnesKeepTheRule) {
    struct Case {
        const char* name;
        AVPixelFormat format;
        AVColorRange range;
        AVColorSpace space;
        PictureColours colours;
        bool adopted;
    };
    const Case cases[] = {
        {"as the writer tags", AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_BT709, {SWS_CS_ITU709, false}, true},
        {"untagged", AV_PIX_FMT_YUV420P, AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, {SWS_CS_ITU709, false}, true},
        {"full range", AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, AVCOL_SPC_BT709, {SWS_CS_ITU709, true}, false},
        {"yuvj, untagged",
         AV_PIX_FMT_YUVJ420P,
         AVCOL_RANGE_UNSPECIFIED,
         AVCOL_SPC_UNSPECIFIED,
         {SWS_CS_ITU709, true},
         false},
        {"BT.601 (bt470bg)", AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_BT470BG, {SWS_CS_ITU601, false}, false},
        {"BT.601 (smpte170m)",
         AV_PIX_FMT_YUV420P,
         AVCOL_RANGE_MPEG,
         AVCOL_SPC_SMPTE170M,
         {SWS_CS_ITU601, false},
         false},
        {"gray, untagged",
         AV_PIX_FMT_GRAY8,
         AVCOL_RANGE_UNSPECIFIED,
         AVCOL_SPC_UNSPECIFIED,
         {SWS_CS_ITU709, true},
         false},
        {"gray, limited range", AV_PIX_FMT_GRAY8, AVCOL_RANGE_MPEG, AVCOL_SPC_BT470BG, {SWS_CS_ITU709, false}, false},
        {"BGRA", AV_PIX_FMT_BGRA, AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, {SWS_CS_ITU709, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvFramePtr frame(av_frame_alloc());
        ASSERT_NE(frame, nullptr);
        frame->width = 16;
        frame->height = 16;
        frame->format = c.format;
        frame->color_range = c.range;
        frame->colorspace = c.space;
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        EXPECT_EQ(pictureColoursOf(*frame), c.colours);
        EXPECT_EQ(VideoFrame::canAdopt(*frame), c.adopted);
        EXPECT_EQ(VideoFrame::adopt(std::move(frame)).isEmpty(), !c.adopted);
    }
}

TEST(VideoFrame, LargePicturesKeepFfmpegsLayout) {
    struct Case {
        int w, h;
        PixelFormat format;
    };
    const Case cases[] = {{1920, 1080, PixelFormat::yuv420p},
                          {1001, 999, PixelFormat::bgra},
                          {2001, 1501, PixelFormat::yuv420p},
                          {100, 50, PixelFormat::bgra}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        VideoFrame frame = VideoFrame::allocate(c.w, c.h, c.format);
        ASSERT_FALSE(frame.isEmpty());
        AvFramePtr reference(av_frame_alloc());
        reference->width = c.w;
        reference->height = c.h;
        reference->format = toAvPixelFormat(c.format);
        ASSERT_GE(av_frame_get_buffer(reference.get(), 64), 0);
        const AVFrame& f = *frame.avFrame();
        const int planes = c.format == PixelFormat::bgra ? 1 : 3;
        for (int p = 0; p < planes; ++p) {
            EXPECT_EQ(f.linesize[p], reference->linesize[p]) << "plane " << p;
            EXPECT_EQ(f.data[p] - f.data[0], reference->data[p] - reference->data[0]) << "plane " << p;
            const int rows = p == 0 ? c.h : (c.h + 1) / 2;
            std::fill(f.data[p], f.data[p] + static_cast<size_t>(f.linesize[p]) * rows, uint8_t(p + 1));
        }
        EXPECT_TRUE(frame.makeWritable());
        EXPECT_EQ(frame.avFrame()->data[0], f.data[0]) << "a fresh picture is ours alone";
    }
}

// A pool keeps as many frames as were out at once, even beyond its capacity: an
// export holds dozens of encoder frames in flight, and a pool that kept only a few of
// them would allocate (and fault in) a fresh picture for nearly every frame.
TEST(VideoFramePool, KeepsAsManyFramesAsWereOutAtOnce) {
    VideoFramePool pool(2);
    std::vector<VideoFrame> out;
    std::set<const uint8_t*> made;
    for (int i = 0; i < 10; ++i) {
        out.push_back(pool.take(64, 32, PixelFormat::yuv420p));
        made.insert(out.back().data());
    }
    for (VideoFrame& frame : out) pool.give(std::move(frame));
    out.clear();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10; ++i) {
            out.push_back(pool.take(64, 32, PixelFormat::yuv420p));
            EXPECT_TRUE(made.count(out.back().data())) << "round " << round << " frame " << i;
        }
        for (VideoFrame& frame : out) pool.give(std::move(frame));
        out.clear();
    }
    // Another size is made anew; frames made elsewhere may be given back too.
    VideoFrame other = pool.take(32, 16, PixelFormat::bgra);
    EXPECT_FALSE(made.count(other.data()));
    pool.give(std::move(other));
    pool.give(VideoFrame::allocate(64, 32, PixelFormat::yuv420p));
}
