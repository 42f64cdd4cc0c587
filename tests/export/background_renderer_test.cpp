/*
 * Tests a renderer that composes a cropped frame into an output image of a fixed size, over a
 * background that is a solid colour, a gradient, a wallpaper of soft blobs (optionally animated),
 * or the frame itself blurred, with padding, rounded corners and a Gaussian drop shadow. Helpers
 * build settings with padding, corners and shadow turned off and make uniform frames. They also
 * read output pixels by y-up coordinates, so every expected position is written with the origin at
 * the bottom left. Each test builds a BackgroundRenderer from settings and an output size, calls
 * compose or composeInto, and checks pixels against colours the test computes on its own. Other
 * tests check the geometry accessors that compose leaves set, or compare QImage cache keys across
 * calls.
 */
#include "export/background_renderer.h"

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include <QPainter>

#include "export/background_painting.h"

namespace {

// Zeroes padding, corner radius and shadow so each test switches on only what it checks; every
// other field keeps its AppearanceSettings default.
AppearanceSettings plain(BackgroundStyle style = BackgroundStyle::solidBlack) {
    AppearanceSettings s;
    s.backgroundStyle = style;
    s.padding = 0;
    s.cornerRadius = 0;
    s.shadowEnabled = false;
    return s;
}

// A uniform frame in kCompositeFormat, used as content whose colour must come through unchanged.
QImage filled(int w, int h, QColor colour) {
    QImage image(w, h, kCompositeFormat);
    image.fill(colour);
    return image;
}

// A pixel of an output image by y-up coordinates.
QRgb at(const QImage& image, double x, double yUp) {
    // The y-up point is turned into image coordinates, then floored to pick the pixel that
    // contains it. For integer arguments the tests below take that pixel's centre as (x + 0.5, yUp
    // − 0.5).
    const QPointF p = toImagePoint(Point{x, yUp}, image.height());
    return image.pixel(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance) {
    // Largest difference over all four channels, alpha included, so a tolerance of 0 asks for an
    // exact match and the message prints both values as hex ARGB.
    const int d = std::max({std::abs(qRed(actual) - qRed(expected)), std::abs(qGreen(actual) - qGreen(expected)),
                            std::abs(qBlue(actual) - qBlue(expected)), std::abs(qAlpha(actual) - qAlpha(expected))});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << QString::asprintf("#%08x, expected #%08x (off by %d)", actual, expected, d).toStdString();
}

QRgb rgb(const CodableColor& c) {
    // Scales 0..1 components to 0..255, rounding half away from zero (0.5 gives 127.5, then 128);
    // alpha is dropped and the result is opaque.
    return qRgb(std::lround(c.red * 255), std::lround(c.green * 255), std::lround(c.blue * 255));
}

std::filesystem::path frameFolder() {
    // OSTRAVAL_BUILD_DIR comes from the build; create_directories does nothing if the folder
    // exists.
    const std::filesystem::path folder = std::filesystem::path(OSTRAVAL_BUILD_DIR) / "export_frames";
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

// A 160 x 90 red frame in a 320 x 180 output with padding 0.1 leaves a background band on every
// side. Two opposite corners must show the style's colour, and the centre the untouched red.
TEST(BackgroundRenderer, SolidStylesAreOpaque) {
    struct Case {
        const char* name;
        BackgroundStyle style;
        CodableColor custom;
        QRgb expected;
    };
    // The alpha 0 case still expects opaque orange, so solidCustom ignores the colour's alpha. The
    // out-of-range case expects each component clamped into 0..255 (2 gives 255, −1 gives 0).
    const Case cases[] = {
        {"black", BackgroundStyle::solidBlack, {}, qRgb(0, 0, 0)},
        {"white", BackgroundStyle::solidWhite, {}, qRgb(255, 255, 255)},
        {"custom", BackgroundStyle::solidCustom, {0.2, 0.4, 0.6, 1}, qRgb(51, 102, 153)},
        {"custom, alpha 0", BackgroundStyle::solidCustom, {1, 0.5, 0, 0}, qRgb(255, 128, 0)},
        {"custom out of range", BackgroundStyle::solidCustom, {2, -1, 0.5, 1}, qRgb(255, 0, 128)},
    };
    for (const Case& c : cases) {
        AppearanceSettings s = plain(c.style);
        s.solidColor = c.custom;
        s.padding = 0.1;
        BackgroundRenderer renderer(s, {320, 180});
        const QImage out = renderer.compose(filled(160, 90, Qt::red), Rect(0, 0, 160, 90), 0);
        ASSERT_EQ(out.size(), QSize(320, 180)) << c.name;
        EXPECT_TRUE(near(at(out, 5, 5), c.expected, 1)) << c.name;
        EXPECT_TRUE(near(at(out, 315, 175), c.expected, 1)) << c.name;
        // Tolerance 0: the content must be copied without any blending at its centre.
        EXPECT_TRUE(near(at(out, 160, 90), qRgb(255, 0, 0), 0)) << c.name;
    }
}

// The gradient runs along its angle through the centre, half the larger side each
// way, constant beyond; the index is clamped into the list.
TEST(BackgroundRenderer, GradientFollowsItsPresetAndAngle) {
    struct Case {
        std::int64_t index;
        const char* id;
    };
    // Index −3 gives the first preset and both 8 and 1000 give candy, which pins the ends of the
    // list; the id check pins the order of the entries tested.
    const Case cases[] = {{0, "midnight"},  {1, "sunset"}, {2, "ocean"},   {4, "moss"},
                          {-3, "midnight"}, {8, "candy"},  {1000, "candy"}};
    const double W = 400, H = 200;
    for (const Case& c : cases) {
        AppearanceSettings s = plain(BackgroundStyle::gradient);
        s.gradientPresetIndex = c.index;
        const GradientPreset& preset = GradientPreset::forIndex(c.index);
        ASSERT_EQ(preset.id, c.id);
        BackgroundRenderer renderer(s, {W, H});
        const QImage g = renderer.makeGradientBackground();
        // Degrees to radians. With angle 0 on 400 x 200, half is 200, start is (0, 100) and end is
        // (400, 100), so t is (x + 0.5) / 400.
        const double a = preset.angle * M_PI / 180;
        const double half = std::max(W, H) / 2;
        const Point start{W / 2 - std::cos(a) * half, H / 2 - std::sin(a) * half};
        const Point end{W / 2 + std::cos(a) * half, H / 2 + std::sin(a) * half};
        // Four corners inset by 2, the centre (t close to 0.5 at any angle) and one off-axis
        // point.
        for (Point p : {Point{2, 2}, Point{398, 198}, Point{2, 198}, Point{398, 2}, Point{200, 100}, Point{300, 50}}) {
            const double dx = end.x - start.x, dy = end.y - start.y;
            // Projects the pixel centre onto start→end and divides by the squared length; the
            // clamp keeps the colour constant past either end. Only the first and last colours are
            // mixed, linearly, with tolerance 3.
            const double t =
                std::clamp(((p.x + 0.5 - start.x) * dx + (p.y - 0.5 - start.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            const CodableColor& c0 = preset.colors.front();
            const CodableColor& c1 = preset.colors.back();
            const CodableColor mix{c0.red + t * (c1.red - c0.red), c0.green + t * (c1.green - c0.green),
                                   c0.blue + t * (c1.blue - c0.blue), 1};
            EXPECT_TRUE(near(at(g, p.x, p.y), rgb(mix), 3)) << c.id << " at " << p.x << ", " << p.y;
        }
    }
}

// Each blob fades linearly from its colour at its centre to nothing at its radius,
// over the opaque base; cy counts from the bottom of the frame.
TEST(BackgroundRenderer, WallpaperBlobsStandWhereThePresetSays) {
    // Expected colour: start from the base, then lay each blob over the result in list order with
    // alpha compositing.
    const double W = 480, H = 270;
    for (auto preset : {WallpaperPreset::aurora, WallpaperPreset::sunset, WallpaperPreset::forest}) {
        AppearanceSettings s = plain(BackgroundStyle::wallpaper);
        s.wallpaperPreset = preset;
        BackgroundRenderer renderer(s, {W, H});
        const QImage wallpaper = renderer.makeWallpaperBackground();
        const WallpaperPreset::Palette& palette = WallpaperPreset(preset).palette();
        // The points sit at frame fractions (0.5, 0.8), (0.5, 0.2) and (0.2, 0.3), plus (400, 200)
        // and a point near the top-left corner.
        for (Point p : {Point{240, 216}, Point{240, 54}, Point{96, 81}, Point{400, 200}, Point{5, 265}}) {
            double r = palette.base.red, g = palette.base.green, b = palette.base.blue;
            for (const auto& blob : palette.blobs) {
                // The radius scales with the larger side: on 480 x 270 a radiusFraction of 0.5
                // gives 240, and a point 120 away gets half the blob's alpha.
                const double radius = std::max(W, H) * blob.radiusFraction;
                const double d = std::hypot(p.x + 0.5 - blob.cx * W, p.y - 0.5 - blob.cy * H);
                const double alpha = d < radius ? blob.color.alpha * (1 - d / radius) : 0;
                r = blob.color.red * alpha + r * (1 - alpha);
                g = blob.color.green * alpha + g * (1 - alpha);
                b = blob.color.blue * alpha + b * (1 - alpha);
            }
            // storedString names the preset in the failure message.
            EXPECT_TRUE(near(at(wallpaper, p.x, p.y), rgb({r, g, b, 1}), 3))
                << storedString(WallpaperPreset(preset)) << " at " << p.x << ", " << p.y;
        }
    }
}

// Padding 0.2 puts a 64-pixel band at the sides and a 36-pixel band at top and bottom, so image
// pixel (10, 10) shows background only. compose at times 0 and 5 must match the standalone
// animated background at the same times, and the two frames must differ.
TEST(BackgroundRenderer, AnimatedWallpaperMovesItsBlobsWithTime) {
    AppearanceSettings s = plain(BackgroundStyle::wallpaper);
    s.animateBackground = true;
    s.padding = 0.2;
    BackgroundRenderer renderer(s, {320, 180});
    const QImage frame = filled(64, 36, Qt::red);
    const QImage at0 = renderer.compose(frame, Rect(0, 0, 64, 36), 0);
    const QImage at5 = renderer.compose(frame, Rect(0, 0, 64, 36), 5);
    EXPECT_EQ(at0.pixel(10, 10), renderer.makeAnimatedWallpaperBackground(0).pixel(10, 10));
    EXPECT_NE(at0.pixel(10, 10), at5.pixel(10, 10));
    EXPECT_EQ(at5.pixel(10, 10), renderer.makeAnimatedWallpaperBackground(5).pixel(10, 10));
}

// The crop fits inside the padded area, centred, letter- or pillar-boxed; a source
// point p lands at contentOffset + contentScale * (p - crop origin), y up.
TEST(BackgroundRenderer, ContentFitsThePaddedAreaAndMapsSourcePoints) {
    // Worked cases: padding 0.1 takes 32 and 18 per side, leaving 256 x 144, and scale 0.4 fills
    // it. A 200-wide square crop scales by 0.9 to 180 wide, centred at (320 − 180) / 2 = 70. The
    // 640 x 100 crop with padding 0.05 has 288 x 162 available and scale min(0.45, 1.62) = 0.45,
    // giving 288 x 45 at y 9 + (162 − 45) / 2 = 67.5.
    struct Case {
        const char* name;
        double padding;
        Rect crop;
        Rect content;  // expected, output pixels, y up
    };
    const Case cases[] = {
        {"same aspect, no padding", 0, Rect(0, 0, 640, 360), Rect(0, 0, 320, 180)},
        {"padding 0.1", 0.1, Rect(0, 0, 640, 360), Rect(32, 18, 256, 144)},
        {"square crop: pillar-box", 0, Rect(100, 50, 200, 200), Rect(70, 0, 180, 180)},
        {"wide crop: letter-box", 0.05, Rect(0, 100, 640, 100), Rect(16, 67.5, 288, 45)},
        {"zoomed crop", 0, Rect(320, 180, 320, 180), Rect(0, 0, 320, 180)},
    };
    // A frame with a distinct colour in each quadrant (image rows run top-down, so the
    // green top-left quadrant is the y-up rectangle (0, 180, 320, 180)).
    QImage frame(640, 360, kCompositeFormat);
    {
        QPainter p(&frame);
        p.fillRect(0, 0, 320, 180, Qt::green);
        p.fillRect(320, 0, 320, 180, Qt::blue);
        p.fillRect(0, 180, 320, 180, Qt::yellow);
        p.fillRect(320, 180, 320, 180, Qt::magenta);
    }
    // Takes a source point in y-up frame coordinates: y ≥ 180 is the upper image half, painted
    // green and blue.
    auto sourceColour = [](Point p) -> QRgb {
        if (p.y >= 180) return p.x < 320 ? qRgb(0, 255, 0) : qRgb(0, 0, 255);
        return p.x < 320 ? qRgb(255, 255, 0) : qRgb(255, 0, 255);
    };
    for (const Case& c : cases) {
        AppearanceSettings s = plain(BackgroundStyle::solidBlack);
        s.padding = c.padding;
        BackgroundRenderer renderer(s, {320, 180});
        const QImage out = renderer.compose(frame, c.crop, 0);
        // The scale is the same on both axes, so checking the width ratio is enough.
        EXPECT_NEAR(renderer.contentScale(), c.content.width() / c.crop.width(), 1e-9) << c.name;
        EXPECT_NEAR(renderer.contentOffset().x, c.content.origin.x, 1e-9) << c.name;
        EXPECT_NEAR(renderer.contentOffset().y, c.content.origin.y, 1e-9) << c.name;
        // Outside the content: background; inside: the source colour that maps there.
        if (c.content.minX() >= 2) {
            EXPECT_TRUE(near(at(out, c.content.minX() - 1.5, 90), qRgb(0, 0, 0), 0)) << c.name;
        }
        // The same check below the content.
        if (c.content.minY() >= 2) {
            EXPECT_TRUE(near(at(out, 160, c.content.minY() - 1.5), qRgb(0, 0, 0), 0)) << c.name;
        }
        for (double fx : {0.1, 0.4, 0.6, 0.9}) {
            for (double fy : {0.1, 0.4, 0.6, 0.9}) {
                const Point source{c.crop.origin.x + fx * c.crop.width(), c.crop.origin.y + fy * c.crop.height()};
                // Samples within 8 pixels of a quadrant border are skipped, since resampling may
                // blend neighbouring colours there; all others must match exactly.
                if (std::abs(source.x - 320) < 8 || std::abs(source.y - 180) < 8) continue;  // quadrant borders
                const Point o{renderer.contentOffset().x + renderer.contentScale() * (source.x - c.crop.origin.x),
                              renderer.contentOffset().y + renderer.contentScale() * (source.y - c.crop.origin.y)};
                EXPECT_TRUE(near(at(out, o.x, o.y), sourceColour(source), 0))
                    << c.name << " source " << source.x << ", " << source.y;
            }
        }
    }
}

// Outside point (−1, −1) marks a case with no outside check.
TEST(BackgroundRenderer, CornersAreRoundedAndCappedAtHalfTheShorterSide) {
    struct Case {
        const char* name;
        double radius;
        Point outside;  // background there
        Point inside;   // content there
    };
    // Content is the whole 400 x 200 output (padding 0).
    const Case cases[] = {
        {"radius 0: square", 0, Point{-1, -1}, Point{0.5, 0.5}},
        {"radius 40", 40, Point{4, 4}, Point{14, 14}},
        {"radius 40, top right", 40, Point{395, 195}, Point{386, 186}},
        {"radius beyond half: a stadium", 5000, Point{20, 20}, Point{1, 100}},
    };
    for (const Case& c : cases) {
        AppearanceSettings s = plain(BackgroundStyle::solidWhite);
        s.cornerRadius = c.radius;
        BackgroundRenderer renderer(s, {400, 200});
        const QImage out = renderer.compose(filled(400, 200, Qt::red), Rect(0, 0, 400, 200), 0);
        if (c.outside.x >= 0) {
            EXPECT_TRUE(near(at(out, c.outside.x, c.outside.y), qRgb(255, 255, 255), 0)) << c.name;
        }
        EXPECT_TRUE(near(at(out, c.inside.x, c.inside.y), qRgb(255, 0, 0), 0)) << c.name;
        EXPECT_TRUE(near(at(out, 200, 100), qRgb(255, 0, 0), 0)) << c.name;
        // Half the shorter side of the 400 x 200 content is 100, the cap.
        EXPECT_LE(renderer.cornerRadiusFor(renderer.contentRect()), 100) << c.name;
    }
}

// The shadow is the content's shape in black at shadowOpacity, blurred by
// shadowRadius, centred under it: outside a long straight edge it follows the
// Gaussian's tail, 0.5 * erfc(d / (r * sqrt 2)) of the opacity at distance d.
TEST(BackgroundRenderer, ShadowFollowsTheGaussianTail) {
    // Padding 0.25 of 800 leaves a 200 margin, so the content is 400 x 400 at (200, 200); samples
    // at mid-edge stay clear of the 13-pixel corners.
    for (double radius : {8.0, 20.0, 40.0}) {
        AppearanceSettings s = plain(BackgroundStyle::solidWhite);
        s.padding = 0.25;
        s.shadowEnabled = true;
        s.shadowRadius = radius;
        s.shadowOpacity = 0.5;
        s.cornerRadius = 13;
        BackgroundRenderer renderer(s, {800, 800});
        const QImage out = renderer.compose(filled(400, 400, Qt::red), Rect(0, 0, 400, 400), 0);
        ASSERT_EQ(renderer.contentRect(), Rect(200, 200, 400, 400));
        for (double d : {0.5, radius / 2, radius, 2 * radius}) {
            // Opacity times the tail fraction. For radius 20 and d 20, erfc(1/√2) ≈ 0.317, so
            // shade ≈ 0.079 and level = round(255 × 0.921) = 235; just outside the edge, shade is
            // about 0.25.
            const double shade = 0.5 * 0.5 * std::erfc(d / (radius * std::sqrt(2.0)));
            const int level = static_cast<int>(std::lround(255 * (1 - shade)));
            const QRgb expected = qRgb(level, level, level);
            // Left, right, bottom and top edges alike: no offset.
            EXPECT_TRUE(near(at(out, 200 - d, 400), expected, 3)) << "radius " << radius << " left, d " << d;
            EXPECT_TRUE(near(at(out, 600 + d, 400), expected, 3)) << "radius " << radius << " right, d " << d;
            EXPECT_TRUE(near(at(out, 400, 200 - d), expected, 3)) << "radius " << radius << " bottom, d " << d;
            EXPECT_TRUE(near(at(out, 400, 600 + d), expected, 3)) << "radius " << radius << " top, d " << d;
        }
        // At 3.5 radii the shade is about 1e-4, under half a level, so the background must be
        // exactly white.
        EXPECT_TRUE(near(at(out, 200 - 3.5 * radius, 400), qRgb(255, 255, 255), 0)) << radius;
        EXPECT_TRUE(near(at(out, 400, 400), qRgb(255, 0, 0), 0)) << radius;
    }
    // Off: the content lies straight on the background.
    AppearanceSettings off = plain(BackgroundStyle::solidWhite);
    off.padding = 0.25;
    BackgroundRenderer renderer(off, {800, 800});
    const QImage out = renderer.compose(filled(400, 400, Qt::red), Rect(0, 0, 400, 400), 0);
    // Without a shadow, the pixel just left of the content edge at x 200 is pure white.
    EXPECT_TRUE(near(at(out, 199, 400), qRgb(255, 255, 255), 0));
}

// The blurred background is the full frame scaled to fill the output and blurred:
// across a hard edge it follows the Gaussian's integral, and zooming does not move it.
TEST(BackgroundRenderer, BlurredBackgroundFollowsTheFullFrame) {
    // Without blur the background is the frame scaled to fill the output (here 2x).
    {
        // The padding is 192 at the sides and 108 at top and bottom, so y 54 lies in the bottom
        // band.
        AppearanceSettings s = plain(BackgroundStyle::blur);
        s.blurRadius = 0;
        s.padding = 0.2;
        QImage frame(480, 270, kCompositeFormat);
        frame.fill(Qt::white);
        QPainter(&frame).fillRect(0, 0, 240, 270, Qt::black);
        BackgroundRenderer renderer(s, {960, 540});
        const QImage out = renderer.compose(frame, Rect(0, 0, 480, 270), 0);
        // Tolerance 8 allows for scaling filtered across the edge at x 480.
        EXPECT_TRUE(near(at(out, 470, 54), qRgb(0, 0, 0), 8));
        EXPECT_TRUE(near(at(out, 490, 54), qRgb(255, 255, 255), 8));
        // With no blur, the background reaches the output corner fully opaque.
        EXPECT_EQ(qAlpha(at(out, 900, 0.5)), 255);
    }
    for (double radius : {10.0, 2.0}) {
        AppearanceSettings s = plain(BackgroundStyle::blur);
        s.blurRadius = radius;
        s.padding = 0.2;
        // Left half black, right half white; the frame is half the output's size.
        QImage frame(480, 270, kCompositeFormat);
        frame.fill(Qt::white);
        QPainter(&frame).fillRect(0, 0, 240, 270, Qt::black);
        BackgroundRenderer renderer(s, {960, 540});
        const QImage whole = renderer.compose(frame, Rect(0, 0, 480, 270), 0);
        // A zoomed crop changes the content but must leave the background pixels exactly equal.
        const QImage zoomed = renderer.compose(frame, Rect(100, 50, 240, 135), 0);
        // The edge lies at x = 480 of the output; the padding band at the bottom shows it.
        for (double d : {-2 * radius, -radius, 0.5, radius, 2 * radius}) {
            // For d = 0.5 the probed pixel centre is 0.5 past the edge; with radius 10, Φ(0.05) ≈
            // 0.52 gives level 133. The radius is taken in output pixels.
            const double centre = std::floor(480 + d) + 0.5 - 480;  // of the pixel probed
            const double phi = 0.5 * std::erfc(-centre / (radius * std::sqrt(2.0)));
            const int level = static_cast<int>(std::lround(255 * phi));
            EXPECT_TRUE(near(at(whole, 480 + d, 54), qRgb(level, level, level), 4)) << radius << " d " << d;
            EXPECT_EQ(at(whole, 480 + d, 54), at(zoomed, 480 + d, 54)) << radius << " d " << d;
        }
        // Beyond the frame counts as transparent: the blur fades out at the output's border.
        EXPECT_NEAR(qAlpha(at(whole, 900, 0.5)), 255 * 0.5 * std::erfc(-0.5 / (radius * std::sqrt(2.0))), 4) << radius;
        // Mid-height, far from every border, alpha stays full.
        EXPECT_EQ(qAlpha(at(whole, 900, 270)), 255) << radius;
    }
}

// QImage copies share a cache key, so an unchanged key means makeShadow handed back the stored
// image rather than a new one.
TEST(BackgroundRenderer, ShadowAndMaskAreRebuiltOnlyForANewContentRectangle) {
    AppearanceSettings s = plain(BackgroundStyle::solidWhite);
    s.shadowEnabled = true;
    s.padding = 0.1;
    BackgroundRenderer renderer(s, {320, 180});
    const QImage frame = filled(320, 180, Qt::red);
    (void)renderer.compose(frame, Rect(0, 0, 320, 180), 0);
    const qint64 first = renderer.makeShadow(renderer.contentRect()).image.cacheKey();
    (void)renderer.compose(frame, Rect(10, 10, 160, 90), 1);  // same aspect: same content rectangle
    EXPECT_EQ(renderer.makeShadow(renderer.contentRect()).image.cacheKey(), first);
    (void)renderer.compose(frame, Rect(0, 0, 90, 90), 2);  // square: another rectangle
    EXPECT_NE(renderer.makeShadow(renderer.contentRect()).image.cacheKey(), first);
}

// Nonsense settings and sizes must still give bounded images.
TEST(BackgroundRenderer, UnusableNumbersNeitherCrashNorAllocateWithoutBound) {
    AppearanceSettings s;
    s.padding = 7;  // more than the whole output
    s.cornerRadius = 1e300;
    s.shadowEnabled = true;
    s.shadowRadius = NAN;
    s.shadowOpacity = -4;
    s.blurRadius = 1e12;
    // A NaN width becomes 1, and a height of 1e9 is held to kMaxOutputSide.
    BackgroundRenderer renderer(s, {NAN, 1e9});
    EXPECT_EQ(renderer.outputWidth(), 1);
    EXPECT_LE(renderer.outputHeight(), BackgroundRenderer::kMaxOutputSide);
    BackgroundRenderer small(s, {64, 36});
    const QImage frame = filled(64, 36, Qt::red);
    // A zero crop, a NaN width and a crop far larger than the frame, each composed at a NaN time.
    for (Rect crop : {Rect(0, 0, 0, 0), Rect(0, 0, NAN, 5), Rect(-10, -10, 1e9, 1e9)}) {
        const QImage out = small.compose(frame, crop, NAN);
        EXPECT_EQ(out.size(), QSize(64, 36));
    }
    // A null frame still yields a full-size output.
    EXPECT_EQ(small.compose(QImage(), Rect(0, 0, 64, 36), 0).size(), QSize(64, 36));
}

// Composed frames of the main styles, saved for a person to look at.
TEST(BackgroundRenderer, SavesComposedFramesToLookAt) {
    // A synthetic screen: title bar, sidebar, text lines whose lengths vary through (y × 37) %
    // 500, and two coloured panels.
    QImage frame(1920, 1080, kCompositeFormat);
    {
        QPainter p(&frame);
        p.fillRect(frame.rect(), QColor(245, 245, 248));
        p.fillRect(0, 0, 1920, 60, QColor(40, 44, 52));
        p.fillRect(0, 60, 300, 1020, QColor(225, 228, 235));
        for (int y = 120; y < 1000; y += 40) p.fillRect(360, y, 900 + (y * 37) % 500, 14, QColor(90, 90, 110));
        p.fillRect(1400, 200, 400, 300, QColor(250, 120, 60));
        p.fillRect(1400, 560, 400, 300, QColor(60, 140, 250));
    }
    struct Case {
        const char* file;
        BackgroundStyle style;
        bool shadow;
        Rect crop;
    };
    const Case cases[] = {
        {"blur.png", BackgroundStyle::blur, false, Rect(0, 0, 1920, 1080)},
        {"blur_zoomed_shadow.png", BackgroundStyle::blur, true, Rect(960, 300, 960, 540)},
        {"gradient_shadow.png", BackgroundStyle::gradient, true, Rect(0, 0, 1920, 1080)},
        {"wallpaper_square_crop.png", BackgroundStyle::wallpaper, true, Rect(400, 100, 800, 800)},
    };
    // Corners and padding are set and every other setting keeps its default; only the success of
    // the save is checked.
    for (const Case& c : cases) {
        AppearanceSettings s;
        s.backgroundStyle = c.style;
        s.shadowEnabled = c.shadow;
        s.padding = 0.06;
        s.cornerRadius = 18;
        BackgroundRenderer renderer(s, {1920, 1080});
        const QImage out = renderer.compose(frame, c.crop, 0);
        const std::filesystem::path file = frameFolder() / c.file;
        EXPECT_TRUE(out.save(QString::fromStdString(file.string()))) << file;
    }
}

// An opaque frame (kOpaqueFrameFormat) hides what lies under the content, so only the
// visible rim of background and shadow is drawn: the frame looks as it does in
// kCompositeFormat (Qt's two sampling paths may round a level apart), for every style,
// corners small and large, and crops that reach past the frame's edge, where the
// background still shows.
TEST(BackgroundRenderer, AnOpaqueFrameLooksTheSameWithOnlyTheVisibleBackgroundDrawn) {
    QImage frame(640, 360, kCompositeFormat);
    {
        QPainter p(&frame);
        for (int y = 0; y < 360; y += 12)
            for (int x = 0; x < 640; x += 16)
                p.fillRect(x, y, 16, 12, QColor((x * 7) % 256, (y * 3) % 256, (x + y) % 256));
    }
    // Shares frame's pixel buffer without copying, so frame must outlive it, which it does to the
    // end of the test.
    const QImage opaque(frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine(), kOpaqueFrameFormat);
    struct Case {
        BackgroundStyle style;
        double padding;
        double corner;
        bool shadow;
        Size output;
    };
    // The square 360 x 360 output letter-boxes the wide crops, and corner 200 exercises a large
    // radius.
    const Case cases[] = {{BackgroundStyle::blur, 0.03, 13, false, {640, 360}},
                          {BackgroundStyle::blur, 0.08, 30, true, {360, 360}},
                          {BackgroundStyle::gradient, 0.05, 200, true, {640, 360}},
                          {BackgroundStyle::solidWhite, 0, 0, false, {640, 360}}};
    // The whole frame, a crop with a fractional origin, and one reaching past the frame's left and
    // bottom edges.
    const Rect crops[] = {Rect(0, 0, 640, 360), Rect(100.5, 50.25, 400, 225), Rect(-40, -20, 640, 360)};
    for (const Case& c : cases) {
        AppearanceSettings settings = plain(c.style);
        settings.padding = c.padding;
        settings.cornerRadius = c.corner;
        settings.shadowEnabled = c.shadow;
        settings.blurRadius = 20;
        for (const Rect& crop : crops) {
            // Fresh renderers for each crop, so no shadow or mask cached by an earlier compose
            // carries over.
            BackgroundRenderer reference(settings, c.output);
            BackgroundRenderer fast(settings, c.output);
            const QImage expected = reference.compose(frame, crop, 0);
            QImage actual(expected.size(), kCompositeFormat);
            actual.fill(Qt::magenta);  // whatever the target held before shows if a layer is missing
            fast.composeInto(actual, opaque, crop, 0);
            // Worst channel difference over every pixel, alpha included.
            int worst = 0;
            for (int y = 0; y < expected.height(); ++y) {
                for (int x = 0; x < expected.width(); ++x) {
                    const QRgb a = actual.pixel(x, y);
                    const QRgb e = expected.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                      std::abs(qBlue(a) - qBlue(e)), std::abs(qAlpha(a) - qAlpha(e))});
                }
            }
            EXPECT_LE(worst, 8) << "style " << static_cast<int>(c.style) << ", crop x " << crop.minX();
        }
    }
}
