/*
 * Checks two preview calculations. `previewCanvasSize` fits the output aspect inside an area less
 * a 24-pixel margin and gives 0x0 for an empty or negative area or a NaN aspect.
 * `videoPointForClick` is checked as the inverse of a `ContentPlacement`: it maps a click on the
 * 800x450 canvas to video coordinates, with y counted upward, and gives nothing in the padding.
 */
#include "editor/preview_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(PreviewCanvasSize, FitsTheOutputAspectInsideTheMargin) {
    struct Case {
        const char* name;
        QSizeF area;
        double aspect;
        QSizeF expected;
    };
    // Worked case "width decides": 524 - 24 = 500 wide, so the height is 500 * 9 / 16 = 281.25.
    // For 10x10, 10 - 24 is negative, so the result is 0x0.
    const Case cases[] = {
        {"editor at 1280x800", {980, 515}, 16.0 / 9, {(515 - 24) * 16.0 / 9, 491}},
        {"width decides", {524, 1000}, 16.0 / 9, {500, 281.25}},
        {"exact fit takes the full width", {184, 114}, 16.0 / 9, {160, 90}},
        {"tiny area", {24, 500}, 16.0 / 9, {0, 0}},
        {"negative area", {10, 10}, 1, {0, 0}},
        {"aspect not a number", {500, 500}, std::nan(""), {0, 0}},
    };
    for (const Case& c : cases) {
        const QSizeF got = previewCanvasSize(c.area, c.aspect);
        EXPECT_NEAR(got.width(), c.expected.width(), 1e-9) << c.name;
        EXPECT_NEAR(got.height(), c.expected.height(), 1e-9) << c.name;
    }
}

TEST(WaypointClick, InverseOfTheComposersPlacement) {
    const Size video{1920, 1080};
    // A 800x450 canvas composed at 1600x900 pixels (device pixel ratio 2), padding
    // 0.03: content 1504x846 at (48, 27), the whole frame shown.
    ContentPlacement plain;
    plain.crop = Rect(0, 0, 1920, 1080);
    plain.outputSize = {1600, 900};
    plain.contentRect = Rect(48, 27, 1504, 846);
    plain.contentScale = 1504.0 / 1920;
    plain.contentOffset = {48, 27};
    // Zoomed 2x on the frame's centre, no padding, at 1x.
    ContentPlacement zoomed;
    zoomed.crop = Rect(480, 270, 960, 540);
    zoomed.outputSize = {800, 450};
    zoomed.contentRect = Rect(0, 0, 800, 450);
    zoomed.contentScale = 800.0 / 960;
    zoomed.contentOffset = {0, 0};

    struct Case {
        const char* name;
        QPointF click;
        const ContentPlacement* placement;
        std::optional<Point> expected;
    };
    // Worked case for the bottom-right: (776, 436.5) times the ratio 2 is (1552, 873). Less the
    // offset (48, 27) that is (1504, 846), which divided by the scale is (1920, 1080). Flipping y
    // gives 0.
    const Case cases[] = {
        {"content top-left", {24, 13.5}, &plain, Point{0, 1080}},
        {"content bottom-right is the video's corner, not 0.94 W", {776, 436.5}, &plain, Point{1920, 0}},
        {"content centre", {400, 225}, &plain, Point{960, 540}},
        {"padding takes no waypoint", {10, 225}, &plain, std::nullopt},
        {"below the content", {400, 445}, &plain, std::nullopt},
        {"zoomed centre", {400, 225}, &zoomed, Point{960, 540}},
        {"zoomed top-left", {0, 0}, &zoomed, Point{480, 810}},
        {"zoomed bottom-right", {800, 450}, &zoomed, Point{1440, 270}},
    };
    for (const Case& c : cases) {
        const auto got = videoPointForClick(c.click, QSizeF(800, 450), *c.placement, video);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(got->x, c.expected->x, 1e-6) << c.name;
            EXPECT_NEAR(got->y, c.expected->y, 1e-6) << c.name;
        }
    }
    // A crop reaching past the video (taller than it) clamps into the video.
    ContentPlacement tall = zoomed;
    tall.crop = Rect(0, 0, 960, 1440);
    tall.contentScale = 450.0 / 1440;
    tall.contentRect = Rect(250, 0, 300, 450);
    tall.contentOffset = {250, 0};
    // The top edge of this crop lies 360 rows above the video. The click there must still land on
    // the video's top row, y 1080.
    const auto top = videoPointForClick({400, 0}, QSizeF(800, 450), tall, video);
    ASSERT_TRUE(top);
    EXPECT_DOUBLE_EQ(top->y, 1080);
}

}  // namespace
