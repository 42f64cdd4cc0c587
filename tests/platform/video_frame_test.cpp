#include "platform/media/video_frame.h"

#include <cstdlib>

#include <gtest/gtest.h>

TEST(FrameConverter, BgraBecomesBt709LimitedRangeYuvAndBack) {
    struct Case {
        const char* name;
        int r, g, b;
        int y, u, v;
    };
    const Case cases[] = {
        {"black", 0, 0, 0, 16, 128, 128},      {"white", 255, 255, 255, 235, 128, 128},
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
