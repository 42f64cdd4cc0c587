#include "export/image_blur.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include <QPainter>

#include "export/placed_image.h"

namespace {

// An exact, full-size, separable Gaussian of premultiplied RGBA over a transparent
// surround: the reference the fast blur is held to.
std::vector<double> referenceBlur(const QImage& image, double sigma, int margin) {
    const int w = image.width() + 2 * margin;
    const int h = image.height() + 2 * margin;
    const int reach = static_cast<int>(std::ceil(4 * sigma));
    std::vector<double> kernel(2 * reach + 1);
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) sum += kernel[i + reach] = std::exp(-i * i / (2 * sigma * sigma));
    for (double& k : kernel) k /= sum;
    std::vector<double> in(static_cast<size_t>(w) * h * 4, 0), mid(in.size(), 0), out(in.size(), 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            double* d = &in[(static_cast<size_t>(y + margin) * w + x + margin) * 4];
            d[0] = qRed(p), d[1] = qGreen(p), d[2] = qBlue(p), d[3] = qAlpha(p);
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = -reach; k <= reach; ++k)
                if (x + k >= 0 && x + k < w)
                    for (int c = 0; c < 4; ++c)
                        mid[(static_cast<size_t>(y) * w + x) * 4 + c] +=
                            kernel[k + reach] * in[(static_cast<size_t>(y) * w + x + k) * 4 + c];
    for (int y = 0; y < h; ++y)
        for (int k = -reach; k <= reach; ++k)
            if (y + k >= 0 && y + k < h)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 4; ++c)
                        out[(static_cast<size_t>(y) * w + x) * 4 + c] +=
                            kernel[k + reach] * mid[(static_cast<size_t>(y + k) * w + x) * 4 + c];
    return out;
}

// Hard-edged screen-like content: flat panels, thin lines, small high-contrast text-like marks.
QImage screenLikeImage(int w, int h) {
    QImage image(w, h, kCompositeFormat);
    image.fill(QColor(235, 235, 240));
    QPainter p(&image);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coord(0, std::max(w, h));
    std::uniform_int_distribution<int> colour(0, 255);
    for (int i = 0; i < 12; ++i) {
        p.fillRect(coord(random) % w, coord(random) % h, 20 + coord(random) % 120, 10 + coord(random) % 80,
                   QColor(colour(random), colour(random), colour(random)));
    }
    for (int y = 10; y < h; y += 7) {
        for (int x = 5; x < w / 2; x += 3) {
            if ((x * 7 + y * 13) % 5 < 3) p.fillRect(x, y, 2, 4, Qt::black);
        }
    }
    return image;
}

}  // namespace

// The reduced-resolution blur against the exact Gaussian, over a table of radii,
// on hard-edged content, including the fade into the transparent surround.
TEST(ImageBlur, MatchesAnExactGaussianWithinAFewLevels) {
    struct Case {
        double radius;
        double maxError;   // largest difference on any channel, 8-bit levels
        double meanError;  // mean difference
    };
    const Case cases[] = {{2, 2, 0.5}, {6, 3, 1}, {12, 3, 1}, {20, 3, 1}, {40, 3, 1}};
    const QImage source = screenLikeImage(240, 160);
    for (const Case& c : cases) {
        const int margin = static_cast<int>(std::ceil(3 * c.radius));
        const QRectF placed(margin, margin, source.width(), source.height());
        const QRectF region(0, 0, source.width() + 2 * margin, source.height() + 2 * margin);
        ImageBlur blur;
        const QImage result = blur.blurToImage(source, placed, region, c.radius);
        ASSERT_EQ(result.size(), region.size().toSize()) << c.radius;
        const std::vector<double> expected = referenceBlur(source, c.radius, margin);
        double worst = 0;
        double total = 0;
        for (int y = 0; y < result.height(); ++y) {
            for (int x = 0; x < result.width(); ++x) {
                const QRgb p = result.pixel(x, y);
                const double* e = &expected[(static_cast<size_t>(y) * result.width() + x) * 4];
                for (double d : {qRed(p) - e[0], qGreen(p) - e[1], qBlue(p) - e[2], qAlpha(p) - e[3]}) {
                    worst = std::max(worst, std::abs(d));
                    total += std::abs(d);
                }
            }
        }
        const double mean = total / (result.width() * result.height() * 4.0);
        EXPECT_LE(worst, c.maxError) << "radius " << c.radius;
        EXPECT_LE(mean, c.meanError) << "radius " << c.radius;
    }
}

// A source drawn scaled and offset is blurred where it lands; the region cuts the
// result, and outside the source counts as transparent.
TEST(ImageBlur, BlursThePlacedSourceInsideTheRegion) {
    QImage white(10, 10, kCompositeFormat);
    white.fill(Qt::white);
    ImageBlur blur;
    // Ten pixels drawn as a 100 x 100 square at (50, 50) of a 200 x 200 canvas; radius 0 only resamples.
    const QImage placed = blur.blurToImage(white, QRectF(50, 50, 100, 100), QRectF(0, 0, 200, 200), 0);
    ASSERT_EQ(placed.size(), QSize(200, 200));
    EXPECT_EQ(qAlpha(placed.pixel(49, 100)), 0);
    EXPECT_EQ(placed.pixel(50, 100), qRgba(255, 255, 255, 255));
    EXPECT_EQ(placed.pixel(149, 149), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(placed.pixel(150, 100)), 0);

    // Blurred by 10: the Gaussian's integral across the square's edges (pixel centres
    // half a pixel from them); a region that starts at the square's left edge cuts there.
    const QImage blurred = blur.blurToImage(white, QRectF(50, 50, 100, 100), QRectF(50, 0, 150, 200), 10);
    ASSERT_EQ(blurred.size(), QSize(150, 200));
    auto coverage = [](double inside) { return 255 * 0.5 * std::erfc(-inside / (10 * std::sqrt(2.0))); };
    EXPECT_NEAR(qAlpha(blurred.pixel(0, 100)), coverage(0.5), 2);     // canvas x 50.5
    EXPECT_NEAR(qAlpha(blurred.pixel(100, 100)), coverage(-0.5), 2);  // canvas x 150.5
    EXPECT_NEAR(qAlpha(blurred.pixel(110, 100)), coverage(-10.5), 2);
    EXPECT_GE(qAlpha(blurred.pixel(50, 100)), 254);  // the middle
    EXPECT_EQ(qAlpha(blurred.pixel(149, 100)), 0);   // beyond three radii
}

TEST(ImageBlur, EmptyInputsGiveNothing) {
    ImageBlur blur;
    QImage one(1, 1, kCompositeFormat);
    one.fill(Qt::red);
    EXPECT_TRUE(blur.blurPlaced(QImage(), QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 1), 5).image.isNull());
    EXPECT_TRUE(blur.blurPlaced(one, QRectF(0, 0, 0, 1), QRectF(0, 0, 1, 1), 5).image.isNull());
    EXPECT_TRUE(blur.blurPlaced(one, QRectF(0, 0, 1, 1), QRectF(0, 0, 1, -1), 5).image.isNull());
    EXPECT_TRUE(blur.blurPlaced(one, QRectF(0, 0, NAN, 1), QRectF(0, 0, 1, 1), 5).image.isNull());
    // A radius that is not a number only resamples.
    EXPECT_EQ(blur.blurToImage(one, QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 1), NAN).pixel(0, 0), qRgb(255, 0, 0));
}

// A hidden rectangle changes nothing outside it: the enlarged result is the same,
// byte for byte, wherever it can show, for rectangles deep inside, touching the
// edges and covering all.
TEST(ImageBlur, AHiddenRectangleLeavesEveryShownPixelAsItWas) {
    const QImage source = screenLikeImage(480, 270);
    const QRectF region(0, 0, 480, 270);
    const QRectF hiddenRects[] = {QRectF(15, 8, 450, 254), QRectF(0, 0, 480, 200), QRectF(100.5, 60.25, 30, 20),
                                  QRectF(-10, -10, 500, 290)};
    for (double radius : {2.0, 10.0, 40.0}) {
        ImageBlur whole;
        const QImage expected = whole.blurToImage(source, region, region, radius);
        for (const QRectF& hidden : hiddenRects) {
            ImageBlur partial;
            const ReducedImage reduced = partial.blurPlaced(source, region, region, radius, hidden);
            QImage drawn(480, 270, kCompositeFormat);
            drawn.fill(Qt::transparent);
            {
                QPainter painter(&drawn);
                ImageBlur::draw(painter, reduced);
            }
            const QRect inside = hidden.toAlignedRect();
            int differing = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    if (!inside.contains(x, y) && drawn.pixel(x, y) != expected.pixel(x, y)) ++differing;
                }
            }
            EXPECT_EQ(differing, 0) << "radius " << radius << ", hidden " << hidden.x() << "," << hidden.y() << " "
                                    << hidden.width() << "x" << hidden.height();
        }
    }
}

// Radii and regions of any size: the grid's margin and the kernel stay a few cells
// however wide the radius is beside the region, so nothing overflows or grows without
// end; a radius far wider than the picture leaves nearly nothing of it.
TEST(ImageBlur, AnyRadiusOverAnyRegionStaysBounded) {
    QImage source(64, 64, kCompositeFormat);
    source.fill(Qt::white);
    const QRectF placed(0, 0, 64, 64);
    struct Case {
        const char* name;
        QRectF region;
        double radius;
    } cases[] = {
        {"a drawing scale near 4e302", QRectF(0, 0, 64, 64), 8 * 4e302},
        {"the largest double", QRectF(0, 0, 64, 64), std::numeric_limits<double>::max()},
        {"a million", QRectF(0, 0, 64, 64), 1e6},
        {"a region of 1e-300", QRectF(10, 10, 1e-300, 1e-300), 10},
        {"a region of a denormal", QRectF(10, 10, 5e-324, 5e-324), 2},
        {"a third of a pixel, light blur", QRectF(10, 10, 0.3, 0.3), 3.9},
        {"a wide thin region", QRectF(0, 30, 64, 1e-200), 1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBlur blur;
        const ReducedImage out = blur.blurPlaced(source, placed, c.region, c.radius);
        ASSERT_FALSE(out.image.isNull());
        // At most the grid over the region (a cell under a pixel each) and one cell around.
        EXPECT_LE(out.image.width(), std::ceil(c.region.width()) + 2);
        EXPECT_LE(out.image.height(), std::ceil(c.region.height()) + 2);
        EXPECT_TRUE(std::isfinite(out.rect.x()) && std::isfinite(out.rect.width()));
        // It covers the region (compared side by side: a region this thin counts as empty to QRectF).
        EXPECT_LE(out.rect.left(), c.region.left());
        EXPECT_LE(out.rect.top(), c.region.top());
        EXPECT_GE(out.rect.right(), c.region.right());
        EXPECT_GE(out.rect.bottom(), c.region.bottom());
        if (c.radius >= 1e6) {
            EXPECT_LE(qAlpha(out.image.pixel(out.image.width() / 2, out.image.height() / 2)), 1);
        }
    }
}
