#include "export/yuv_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <QPainter>

#include "export/placed_image.h"
#include "platform/media/bgra_to_yuv420p.h"
#include "platform/media/video_frame.h"

namespace {

// An opaque picture with structure everywhere: ramps, a checker, and noise.
QImage background(int w, int h, unsigned seed = 7) {
    std::mt19937 random(seed);
    QImage image(w, h, kCompositeFormat);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int noise = int(random() % 40);
            const bool check = (x / 5 + y / 3) % 2 == 0;
            line[x] = qRgb(std::min(255, x * 255 / w + noise), std::min(255, y * 255 / h + noise / 2),
                           check ? 220 - noise : 30 + noise);
        }
    }
    return image;
}

// The whole of `image` converted, as the encoder would get it.
VideoFrame converted(const QImage& image) {
    VideoFrame frame = VideoFrame::allocate(image.width(), image.height(), PixelFormat::yuv420p);
    EXPECT_FALSE(frame.isEmpty());
    bgraToYuv420p(image.constBits(), static_cast<int>(image.bytesPerLine()), image.width(), image.height(),
                  *frame.avFrame());
    return frame;
}

int planeWidth(const VideoFrame& f, int i) { return i == 0 ? f.width() : (f.width() + 1) / 2; }
int planeHeight(const VideoFrame& f, int i) { return i == 0 ? f.height() : (f.height() + 1) / 2; }

uint8_t sample(const VideoFrame& f, int i, int x, int y) { return f.data(i)[ptrdiff_t(y) * f.stride(i) + x]; }

// A frame filled with a pattern that no conversion writes by chance.
VideoFrame patterned(int w, int h) {
    VideoFrame frame = VideoFrame::allocate(w, h, PixelFormat::yuv420p);
    EXPECT_FALSE(frame.isEmpty());
    for (int i = 0; i < 3; ++i) {
        for (int y = 0; y < planeHeight(frame, i); ++y) {
            for (int x = 0; x < planeWidth(frame, i); ++x) {
                frame.data(i)[ptrdiff_t(y) * frame.stride(i) + x] = uint8_t(x * 7 + y * 13 + i * 50);
            }
        }
    }
    return frame;
}

VideoFrame copyOf(const VideoFrame& f) {
    VideoFrame copy = VideoFrame::allocate(f.width(), f.height(), PixelFormat::yuv420p);
    for (int i = 0; i < 3; ++i) {
        for (int y = 0; y < planeHeight(f, i); ++y) {
            std::memcpy(copy.data(i) + ptrdiff_t(y) * copy.stride(i), f.data(i) + ptrdiff_t(y) * f.stride(i),
                        size_t(planeWidth(f, i)));
        }
    }
    return copy;
}

// The luma pixels of `rect`, and the chroma samples of the blocks it touches.
bool inRect(const QRect& rect, int plane, int x, int y) {
    if (plane == 0) return rect.contains(x, y);
    return QRect(2 * x, 2 * y, 2, 2).intersects(rect);
}

}  // namespace

TEST(YuvCanvas, ConvertFromWritesTheFullConversionInsideTheRectangleAndNothingElse) {
    struct Case {
        QSize canvas;
        QRect rect;
    };
    const Case cases[] = {
        {{64, 48}, {10, 6, 20, 14}},  {{64, 48}, {0, 0, 64, 48}},
        {{64, 48}, {0, 40, 2, 8}},     // a column pair at the left edge
        {{64, 48}, {50, 30, 30, 30}},  // past the canvas: clipped
        {{65, 47}, {40, 30, 25, 17}},  // odd canvas: up to its right and bottom edges
        {{65, 47}, {64, 0, 1, 47}},    // the odd last column alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.canvas.width() << "x" << c.canvas.height() << " rect " << c.rect.x() << ","
                                        << c.rect.y() << " " << c.rect.width() << "x" << c.rect.height());
        const QImage source = background(c.canvas.width(), c.canvas.height());
        const VideoFrame full = converted(source);
        const VideoFrame before = patterned(c.canvas.width(), c.canvas.height());
        VideoFrame target = copyOf(before);
        YuvCanvas canvas(target);
        canvas.convertFrom(source, c.rect);
        const QRect rect = c.rect.intersected(QRect(QPoint(0, 0), c.canvas));
        int wrong = 0;
        for (int i = 0; i < 3; ++i) {
            for (int y = 0; y < planeHeight(target, i); ++y) {
                for (int x = 0; x < planeWidth(target, i); ++x) {
                    const uint8_t expected = inRect(rect, i, x, y) ? sample(full, i, x, y) : sample(before, i, x, y);
                    if (sample(target, i, x, y) != expected && ++wrong < 5) {
                        ADD_FAILURE() << "plane " << i << " at " << x << "," << y << ": "
                                      << int(sample(target, i, x, y)) << " instead of " << int(expected);
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

namespace {

// Layers as the overlays make them: premultiplied, opaque or not, with
// antialiased edges.
struct Layer {
    const char* name;
    QImage image;
};

std::vector<Layer> layers() {
    QImage opaque(21, 13, kCompositeFormat);
    opaque.fill(QColor(250, 40, 90));
    QImage translucent(18, 16, kCompositeFormat);
    translucent.fill(Qt::transparent);
    {
        QPainter painter(&translucent);
        painter.fillRect(QRect(0, 0, 18, 8), QColor(20, 200, 240, 128));
        painter.fillRect(QRect(0, 8, 18, 8), QColor(255, 255, 255, 40));
    }
    QImage antialiased(25, 19, kCompositeFormat);
    antialiased.fill(Qt::transparent);
    {
        QPainter painter(&antialiased);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(10, 10, 30, 230));
        painter.drawEllipse(QRectF(1.3, 0.7, 22.4, 17.1));
        painter.setBrush(QColor(255, 220, 0));
        painter.drawEllipse(QRectF(6.5, 5.5, 9, 7));
    }
    return {{"opaque", opaque}, {"translucent", translucent}, {"antialiased", antialiased}};
}

// A background whose colour changes from one 2x2 block to the next but not inside
// a block: what lay under a layer's part of a block is then known from the block.
QImage blockBackground(int w, int h) {
    const QImage fine = background((w + 1) / 2, (h + 1) / 2, 11);
    return fine.scaled(fine.width() * 2, fine.height() * 2).copy(0, 0, w, h);
}

struct BlendResult {
    int luma = 0;            // largest luma difference from QPainter + conversion
    int chroma = 0;          // largest chroma difference, wherever the layer lies
    int chromaEven = 0;      // the same over blocks whose four pixels the layer covers with one alpha
    QPoint worstChroma;      // the chroma sample of `chroma`
    int changedOutside = 0;  // samples outside the layer that changed
};

BlendResult blendAgainstQPainter(const QImage& under, const QImage& layer, QPoint at) {
    QImage composed = under.copy();
    {
        QPainter painter(&composed);
        painter.drawImage(at, layer);
    }
    const VideoFrame expected = converted(composed);
    const VideoFrame before = converted(under);
    VideoFrame target = copyOf(before);
    YuvCanvas canvas(target);
    canvas.blendOver(layer, at);
    const QRect area = QRect(at, layer.size());
    const QRect whole(0, 0, under.width(), under.height());
    BlendResult r;
    for (int i = 0; i < 3; ++i) {
        for (int y = 0; y < planeHeight(target, i); ++y) {
            for (int x = 0; x < planeWidth(target, i); ++x) {
                const int got = sample(target, i, x, y);
                if (!inRect(area, i, x, y)) {
                    r.changedOutside += got != sample(before, i, x, y);
                    continue;
                }
                const int d = std::abs(got - sample(expected, i, x, y));
                if (i == 0) {
                    r.luma = std::max(r.luma, d);
                    continue;
                }
                if (d > r.chroma) {
                    r.chroma = d;
                    r.worstChroma = QPoint(x, y);
                }
                const QRect block(2 * x, 2 * y, 2, 2);
                if (whole.contains(block) && area.contains(block)) {
                    const auto alpha = [&](int dx, int dy) {
                        return qAlpha(layer.pixel(block.left() + dx - at.x(), block.top() + dy - at.y()));
                    };
                    const bool oneAlpha =
                        alpha(0, 0) == alpha(1, 0) && alpha(0, 0) == alpha(0, 1) && alpha(0, 0) == alpha(1, 1);
                    if (oneAlpha) r.chromaEven = std::max(r.chromaEven, d);
                }
            }
        }
    }
    return r;
}

}  // namespace

TEST(YuvCanvas, BlendOverMatchesSourceOverInBgraConvertedAndLeavesTheRestAlone) {
    const QSize size(64, 48);
    const QPoint offsets[] = {{10, 6}, {11, 7}, {10, 7}, {-5, -3}, {-6, 20}, {56, 43}, {30, -11}, {63, 0}};
    int worstLuma = 0, worstChroma = 0, worstSplitFine = 0, worstEvenFine = 0;
    for (const Layer& l : layers()) {
        for (const QPoint at : offsets) {
            SCOPED_TRACE(testing::Message() << l.name << " at " << at.x() << "," << at.y());
            // Over a background even in each 2x2 block, every sample agrees.
            const BlendResult even = blendAgainstQPainter(blockBackground(size.width(), size.height()), l.image, at);
            EXPECT_EQ(even.changedOutside, 0);
            EXPECT_LE(even.luma, 1);
            EXPECT_LE(even.chroma, 1);
            worstLuma = std::max({worstLuma, even.luma});
            worstChroma = std::max(worstChroma, even.chroma);
            // Over detail inside the blocks, the luma still does, and the chroma where
            // the layer is even over the block; where its alpha varies inside a block
            // (an edge), the block knows only its average colour, not what lay under
            // each pixel.
            const BlendResult fine = blendAgainstQPainter(background(size.width(), size.height(), 11), l.image, at);
            EXPECT_EQ(fine.changedOutside, 0);
            EXPECT_LE(fine.luma, 1);
            EXPECT_LE(fine.chromaEven, 1);
            worstLuma = std::max({worstLuma, fine.luma});
            worstEvenFine = std::max(worstEvenFine, fine.chromaEven);
            worstSplitFine = std::max(worstSplitFine, fine.chroma);
        }
    }
    std::printf(
        "blendOver against QPainter + conversion: luma max %d, chroma max %d (block-even background); "
        "over fine detail chroma max %d where the layer is even over the block, %d elsewhere\n",
        worstLuma, worstChroma, worstEvenFine, worstSplitFine);
}

// The last column and row of an odd-sized canvas have chroma blocks of one or two
// pixels; a layer over them must weigh them by the pixels they hold (weighed as
// four, an opaque layer would leave such a block a half or three quarters of its old
// chroma). The export's own sizes are even.
TEST(YuvCanvas, BlendOverCoversTheHalfBlocksOfAnOddSizedCanvas) {
    const QSize size(63, 47);
    const QImage under = blockBackground(size.width(), size.height());
    for (const Layer& l : layers()) {
        for (const QPoint at : {QPoint(55, 42), QPoint(50, 10), QPoint(10, 40), QPoint(62, 46)}) {
            SCOPED_TRACE(testing::Message() << l.name << " at " << at.x() << "," << at.y());
            const BlendResult r = blendAgainstQPainter(under, l.image, at);
            EXPECT_EQ(r.changedOutside, 0);
            EXPECT_LE(r.luma, 1);
            EXPECT_LE(r.chroma, 1) << "at chroma sample " << r.worstChroma.x() << "," << r.worstChroma.y();
        }
    }
}

// A layer whose corner lies anywhere in int's range, however far off the canvas,
// leaves the canvas as it was and reads nothing outside itself; one that reaches
// onto it from far along an edge still draws its part.
TEST(YuvCanvas, BlendOverFromTheEndsOfIntsRangeDrawsOnlyWhatReachesTheCanvas) {
    const QSize size(64, 48);
    QImage layer(25, 19, kCompositeFormat);
    layer.fill(QColor(255, 0, 0));
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    const QPoint offCanvas[] = {{kMin, 0},    {0, kMin},      {kMin, kMin},  {kMax, 0},   {0, kMax},
                                {kMax, kMax}, {kMax - 24, 4}, {kMin + 1, 3}, {-25, 0},    {64, 10},
                                {10, -19},    {10, 48},       {kMin, kMax},  {kMax, kMin}};
    const VideoFrame before = converted(background(size.width(), size.height()));
    for (const QPoint at : offCanvas) {
        SCOPED_TRACE(testing::Message() << "at " << at.x() << "," << at.y());
        VideoFrame target = copyOf(before);
        YuvCanvas(target).blendOver(layer, at);
        int changed = 0;
        for (int i = 0; i < 3; ++i) {
            for (int y = 0; y < planeHeight(target, i); ++y) {
                for (int x = 0; x < planeWidth(target, i); ++x)
                    changed += sample(target, i, x, y) != sample(before, i, x, y);
            }
        }
        EXPECT_EQ(changed, 0);
    }
    // Its last column over the canvas's first, its first row over the canvas's last.
    VideoFrame target = copyOf(before);
    YuvCanvas(target).blendOver(layer, QPoint(-24, 47));
    EXPECT_NEAR(sample(target, 0, 0, 47), sample(converted(layer), 0, 0, 0), 1);
    EXPECT_EQ(sample(target, 0, 1, 47), sample(before, 0, 1, 47));
    EXPECT_EQ(sample(target, 0, 0, 46), sample(before, 0, 0, 46));
}

namespace {

// A plane of width x height bytes with a guard band around it that nothing may touch.
struct TestPlane {
    static constexpr int kGuard = 3;
    int width, height, stride;
    std::vector<uint8_t> bytes;

    TestPlane(int w, int h, uint8_t fill) : width(w), height(h), stride(w + 2 * kGuard + 5) {
        bytes.assign(size_t(stride) * (h + 2 * kGuard), fill);
    }
    YuvPlane plane() { return YuvPlane{bytes.data() + kGuard * stride + kGuard, stride, width, height}; }
    uint8_t at(int x, int y) const { return bytes[size_t(y + kGuard) * stride + x + kGuard]; }
    uint8_t& at(int x, int y) { return bytes[size_t(y + kGuard) * stride + x + kGuard]; }
};

// Screen-like content: smooth ramps, hard black-and-white edges, noise.
TestPlane sourcePlane(int w, int h) {
    TestPlane p(w, h, 0);
    std::mt19937 random(3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int v;
            if ((x / 7) % 3 == 0) v = (x * 3 + y * 5) % 256;        // ramp
            else if ((x / 7) % 3 == 1) v = (x + y) % 2 ? 235 : 16;  // hard edges
            else v = int(random() % 256);                           // noise
            p.at(x, y) = uint8_t(v);
        }
    }
    return p;
}

struct Reference {
    double value;      // bilinear at the position, in double precision
    double tolerance;  // what the scaler's 7-bit weights and its one rounding allow
};

// The scaler's weights are multiples of 1/128, each off by 1/256 at most: a sample
// may stray by that times the differences between its four source pixels, plus
// half a level of rounding.
Reference reference(const TestPlane& s, double sx, double sy) {
    const auto axis = [](double p, int size, int& a, int& b, double& f) {
        p = std::clamp(p, 0.0, double(size - 1));
        a = int(std::floor(p));
        b = std::min(a + 1, size - 1);
        f = p - a;
    };
    int x0, x1, y0, y1;
    double fx, fy;
    axis(sx, s.width, x0, x1, fx);
    axis(sy, s.height, y0, y1, fy);
    const double top = s.at(x0, y0) * (1 - fx) + s.at(x1, y0) * fx;
    const double bottom = s.at(x0, y1) * (1 - fx) + s.at(x1, y1) * fx;
    const double across = std::max(std::abs(s.at(x1, y0) - s.at(x0, y0)), std::abs(s.at(x1, y1) - s.at(x0, y1)));
    const double down = std::max(std::abs(s.at(x0, y1) - s.at(x0, y0)), std::abs(s.at(x1, y1) - s.at(x1, y0)));
    return {top * (1 - fy) + bottom * fy, 0.5 + (across + down) / 256.0 + 0.01};
}

}  // namespace

TEST(ScalePlaneBilinear, MatchesADoublePrecisionBilinearFilterAndWritesOnlyItsRectangle) {
    const double steps[] = {0.5, 0.94, 1, 1.06, 1.6, 3};
    const double offsets[] = {0, 0.25, 3.7, -1.5};
    const QRect rects[] = {{0, 0, 32, 9}, {5, 3, 37, 11}, {2, 1, 16, 5}, {1, 2, 7, 3}, {40, 4, 30, 6}};
    const TestPlane source = sourcePlane(61, 29);
    double worst = 0;
    int overOne = 0, samples = 0;
    for (double step : steps) {
        for (double offset : offsets) {
            for (const QRect& rect : rects) {
                SCOPED_TRACE(testing::Message() << "step " << step << " offset " << offset << " rect " << rect.x()
                                                << "," << rect.y() << " " << rect.width() << "x" << rect.height());
                TestPlane target(64, 16, 77);
                TestPlane src = source;
                const double sx = 2 + offset, sy = 1 + offset * 0.5;
                scalePlaneBilinear(src.plane(), sx, sy, step, target.plane(), rect);
                const QRect clipped = rect.intersected(QRect(0, 0, 64, 16));
                double maxDiff = 0;
                int untouchedWrong = 0, strayed = 0;
                for (int y = -TestPlane::kGuard; y < 16 + TestPlane::kGuard; ++y) {
                    for (int x = -TestPlane::kGuard; x < 64 + TestPlane::kGuard; ++x) {
                        if (!clipped.contains(x, y)) {
                            untouchedWrong += target.at(x, y) != 77;
                            continue;
                        }
                        const Reference want = reference(source, sx + (x - rect.left() + 0.5) * step - 0.5,
                                                         sy + (y - rect.top() + 0.5) * step - 0.5);
                        const double d = std::abs(target.at(x, y) - want.value);
                        maxDiff = std::max(maxDiff, d);
                        strayed += d > want.tolerance;
                        overOne += d > 1;
                        ++samples;
                    }
                }
                EXPECT_EQ(untouchedWrong, 0);
                EXPECT_EQ(strayed, 0);
                worst = std::max(worst, maxDiff);
            }
        }
    }
    // Over this picture's hard 16-to-235 edges and noise the largest is about 1.6 levels,
    // a fraction of a percent of the samples beyond 1.
    std::printf("scalePlaneBilinear against double-precision bilinear: max %.3f levels, %d of %d samples beyond 1\n",
                worst, overOne, samples);
    EXPECT_LT(overOne, samples / 50);
}

TEST(ScalePlaneBilinear, WholeRowsAgreeWithOneColumnAtATime) {
    // A row longer than 16 columns goes through the vector path where the processor
    // has one; one column at a time never does. Positions here are exact in binary,
    // so both see the same taps.
    const TestPlane source = sourcePlane(97, 20);
    for (double step : {0.5, 0.75, 1.0, 1.5, 3.0}) {
        for (double sx : {0.0, 0.375, 5.25}) {
            for (int width : {16, 32, 45}) {
                SCOPED_TRACE(testing::Message() << "step " << step << " x " << sx << " width " << width);
                TestPlane src = source;
                TestPlane whole(48, 6, 0), columns(48, 6, 0);
                scalePlaneBilinear(src.plane(), sx, 1.25, step, whole.plane(), QRect(0, 0, width, 6));
                for (int i = 0; i < width; ++i) {
                    scalePlaneBilinear(src.plane(), sx + i * step, 1.25, step, columns.plane(), QRect(i, 0, 1, 6));
                }
                EXPECT_EQ(whole.bytes, columns.bytes);
            }
        }
    }
}

TEST(ScalePlaneBilinear, StepOneAtAWholeOffsetCopies) {
    const TestPlane source = sourcePlane(50, 12);
    TestPlane src = source;
    TestPlane target(40, 10, 0);
    scalePlaneBilinear(src.plane(), 7, 2, 1.0, target.plane(), QRect(1, 1, 37, 8));
    for (int y = 1; y < 9; ++y) {
        for (int x = 1; x < 38; ++x) {
            ASSERT_EQ(target.at(x, y), source.at(x - 1 + 7, y - 1 + 2)) << x << "," << y;
        }
    }
}

TEST(ScalePlaneBilinear, OnePixelWideOrHighSourcesStretch) {
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{1, 9}, Case{9, 1}, Case{1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        TestPlane src(c.w, c.h, 0);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) src.at(x, y) = uint8_t(20 + 25 * (x + y));
        }
        for (double step : {0.3, 1.0, 2.5}) {
            TestPlane target(40, 20, 5);
            scalePlaneBilinear(src.plane(), 0.2, 0.1, step, target.plane(), QRect(0, 0, 35, 20));
            double maxDiff = 0;
            for (int y = 0; y < 20; ++y) {
                for (int x = 0; x < 35; ++x) {
                    const Reference want = reference(src, 0.2 + (x + 0.5) * step - 0.5, 0.1 + (y + 0.5) * step - 0.5);
                    maxDiff = std::max(maxDiff, std::abs(target.at(x, y) - want.value));
                }
                for (int x = 35; x < 40; ++x) EXPECT_EQ(target.at(x, y), 5);
            }
            EXPECT_LE(maxDiff, 1.0) << "step " << step;
        }
    }
}
