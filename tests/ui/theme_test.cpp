/*
 * Checks the kit's palette. Each named colour holds its exact components in a fixed order and is
 * made once, on its first read, and stored as RGB. The translucent border and withOpacity act as
 * alpha over what lies beneath. sameValidColour tightens QColor's comparison so that an invalid
 * colour fails instead of matching.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/theme.h"
#include "widget_test_support.h"

namespace {

// Both colours valid and equal: same colour model and components (QColor's ==
// tells the models apart, and counts any two invalid colours as equal).
::testing::AssertionResult sameValidColour(const QColor& actual, const QColor& expected) {
    if (!actual.isValid() || !expected.isValid()) {
        return ::testing::AssertionFailure() << (actual.isValid() ? "the expected" : "the") << " colour is invalid";
    }
    if (actual != expected) {
        return ::testing::AssertionFailure()
               << actual.name(QColor::HexArgb).toStdString() << " differs from "
               << expected.name(QColor::HexArgb).toStdString() << " in its components or colour model";
    }
    return ::testing::AssertionSuccess();
}

TEST(Theme, PaletteHoldsTheExactComponents) {
    struct Case {
        const char* name;
        const QColor& (*read)();
        Theme::Components expected;
    };
    const Case cases[] = {
        {"background", Theme::background, {0.067, 0.067, 0.075, 1}},
        {"surface", Theme::surface, {0.11, 0.11, 0.118, 1}},
        {"surfaceRaised", Theme::surfaceRaised, {0.145, 0.145, 0.155, 1}},
        {"border", Theme::border, {1, 1, 1, 0.06}},
        {"accent", Theme::accent, {0.94, 0.71, 0.16, 1}},
        {"textPrimary", Theme::textPrimary, {0.91, 0.91, 0.93, 1}},
        {"textSecondary", Theme::textSecondary, {0.56, 0.56, 0.58, 1}},
        {"destructive", Theme::destructive, {1.0, 0.27, 0.23, 1}},
        {"success", Theme::success, {0.19, 0.82, 0.35, 1}},
    };
    // The table follows the palette's order, so its size and each index's name must match before
    // the components are compared; index 8 further down is success.
    ASSERT_EQ(std::size(cases), Theme::palette().size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Theme::palette()[i].name, c.name);
        EXPECT_EQ(Theme::palette()[i].components, c.expected);  // exact doubles
        const QColor& colour = c.read();
        // Comparing addresses shows that the getter returns a reference to one stored colour
        // rather than a new one on each call.
        EXPECT_EQ(&colour, &c.read()) << "a second read returns the stored colour";
        // Since == tells colour models apart, a colour equals its toRgb() copy only when it is
        // already held as RGB.
        EXPECT_TRUE(sameValidColour(colour, colour.toRgb())) << "held as RGB";
        EXPECT_NEAR(colour.redF(), c.expected.red, 1e-4);
        EXPECT_NEAR(colour.greenF(), c.expected.green, 1e-4);
        EXPECT_NEAR(colour.blueF(), c.expected.blue, 1e-4);
        EXPECT_NEAR(colour.alphaF(), c.expected.opacity, 1e-4);
    }
    EXPECT_EQ(Theme::destructive().red(), 255);
    EXPECT_EQ(Theme::palette()[8].components.blue, 0.35);
}

// Runs in a fresh process (threadsafe death-test style re-executes the binary),
// so no earlier test has read a colour yet.
TEST(Theme, ColoursAreMadeOnFirstReadOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only when no colour existed before, the first accent read made one,
    // the second made none, and border made a second.
    EXPECT_EXIT(
        {
            const int before = Theme::createdCount();
            Theme::accent();
            const int afterFirst = Theme::createdCount();
            Theme::accent();
            const int afterSecond = Theme::createdCount();
            Theme::border();
            const bool ok = before == 0 && afterFirst == 1 && afterSecond == 1 && Theme::createdCount() == 2;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Theme, BorderOverBackgroundIsAFaintLightLine) {
    uiTestApp();
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Theme::background());
    {
        QPainter p(&image);
        p.fillRect(image.rect(), Theme::border());
    }
    const QColor bg = Theme::background();
    const QColor line = image.pixelColor(1, 1);
    // 6 % white over the background: a little lighter, nowhere near an opaque grey.
    const double expected = bg.redF() + 0.06 * (1 - bg.redF());
    EXPECT_NEAR(line.redF(), expected, 2.0 / 255);
    EXPECT_GT(line.red(), bg.red());
    EXPECT_LT(line.red(), 40);
    // 0.06 × 255 = 15.3, so the stored alpha is 15.
    EXPECT_EQ(Theme::border().alpha(), qRound(0.06 * 255));
}

TEST(Theme, WithOpacityMultipliesTheAlpha) {
    EXPECT_NEAR(Theme::withOpacity(Theme::accent(), 0.12).alphaF(), 0.12, 1e-3);
    // The border's own alpha is 0.06, so halving it gives 0.03: the opacity multiplies the alpha
    // rather than replacing it.
    EXPECT_NEAR(Theme::withOpacity(Theme::border(), 0.5).alphaF(), 0.03, 1e-3);
    EXPECT_EQ(Theme::withOpacity(Theme::accent(), 0.12).red(), Theme::accent().red());
}

}  // namespace
