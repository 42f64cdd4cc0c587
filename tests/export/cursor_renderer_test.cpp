#include "export/cursor_renderer.h"

#include <cmath>

#include <gtest/gtest.h>

#include <QPainter>

#include "export/cursor_image_loader.h"
#include "export/system_arrow_cursor.h"
#include "cursor_events.h"
#include "../support/temporary_folder.h"

namespace {

CursorSettings withPreset(CursorSmoothingPreset preset) {
    CursorSettings s;
    s.smoothingPreset = preset;
    return s;
}

CursorRenderer track(std::vector<CursorEvent> events, CursorSettings settings = withPreset(CursorSmoothingPreset::none),
                     std::vector<QImage> images = {}, std::vector<CursorImageInfo> infos = {}) {
    return CursorRenderer(std::move(events), 1000, settings, std::move(images), std::move(infos));
}

QImage solid(int w, int h, QColor c) {
    QImage image(w, h, kCompositeFormat);
    image.fill(c);
    return image;
}

}  // namespace

TEST(CursorRenderer, PositionsAndImageNumbersAlongTheTrack) {
    const CursorRenderer r =
        track({event(1, 100, 100, CursorEventType::move, 3), event(2, 200, 300, CursorEventType::move, 5),
               event(4, 0, 0, CursorEventType::leftClick, 7)});
    struct Case {
        double t;
        Point position;  // y up: 1000 - y
        int image;
    };
    const Case cases[] = {
        {-5, {100, 900}, 3}, {1, {100, 900}, 3},  {1.5, {150, 800}, 3},
        {2, {200, 700}, 5},  {3, {100, 850}, 5},  {3.999, {0.1, 1000 - 0.15}, 5},
        {4, {0, 1000}, 7},   {100, {0, 1000}, 7},
    };
    for (const Case& c : cases) {
        const auto p = r.rawPosition(c.t);
        ASSERT_TRUE(p) << c.t;
        EXPECT_NEAR(p->x, c.position.x, 1e-9) << "t " << c.t;
        EXPECT_NEAR(p->y, c.position.y, 1e-9) << "t " << c.t;
        EXPECT_EQ(r.cursorImageId(c.t), c.image) << "t " << c.t;
        EXPECT_EQ(r.position(c.t), r.rawPosition(c.t)) << "preset none, t " << c.t;
    }
}

TEST(CursorRenderer, OneEventOrNone) {
    const CursorRenderer none = track({});
    EXPECT_FALSE(none.rawPosition(1));
    EXPECT_FALSE(none.position(1));
    EXPECT_EQ(none.cursorImageId(1), 0);
    const CursorRenderer one =
        track({event(2, 30, 40, CursorEventType::move, 4)}, withPreset(CursorSmoothingPreset::slow));
    for (double t : {0.0, 2.0, 9.0}) {
        EXPECT_EQ(one.position(t), (Point{30, 960})) << t;
        EXPECT_EQ(one.cursorImageId(t), 4) << t;
    }
}

// Recorded lists can be slightly out of order: the track sorts them, keeping the
// order of events with equal times, and leaves out events without finite numbers.
TEST(CursorRenderer, EventsAreStablySortedByTime) {
    const CursorRenderer r =
        track({event(2, 200, 0, CursorEventType::move, 2), event(1, 100, 0, CursorEventType::move, 1),
               event(3, 300, 0, CursorEventType::move, 3), event(2, 250, 0, CursorEventType::move, 9), event(NAN, 5, 5),
               event(2.5, INFINITY, 0)});
    ASSERT_EQ(r.events().size(), 4u);
    EXPECT_EQ(r.events()[1].x, 200);
    EXPECT_EQ(r.events()[2].x, 250);
    EXPECT_NEAR(r.rawPosition(1.5)->x, 150, 1e-9);
    EXPECT_EQ(r.cursorImageId(2.2), 9);             // the later of the two at t = 2
    EXPECT_NEAR(r.rawPosition(2.5)->x, 275, 1e-9);  // from the later one on
    EXPECT_EQ(r.smoothedSamples().size(), 4u);
}

TEST(CursorRenderer, SmoothedPositionFollowsTheSamples) {
    std::vector<CursorEvent> events;
    for (int i = 0; i < 30; ++i) events.push_back(event(i / 60.0, i < 15 ? 0 : 600, 500));
    events[20].eventType = CursorEventType::leftMouseDown;
    const CursorRenderer smooth = track(events, withPreset(CursorSmoothingPreset::medium));
    const CursorRenderer raw = track(events, withPreset(CursorSmoothingPreset::none));
    ASSERT_EQ(smooth.smoothedSamples().size(), events.size());
    // Mid-jump the smoothed cursor is between the two places; the raw one already there.
    const double t = 15 / 60.0;
    EXPECT_EQ(raw.position(t)->x, 600);
    EXPECT_GT(smooth.position(t)->x, 0);
    EXPECT_LT(smooth.position(t)->x, 600);
    // At a (left) click it is exactly on the click.
    EXPECT_EQ(smooth.position(20 / 60.0), (Point{600, 500}));
    // Between samples: linear between them.
    const auto& s = smooth.smoothedSamples();
    const double mid = (s[16].timestamp + s[17].timestamp) / 2;
    EXPECT_NEAR(smooth.position(mid)->x, (s[16].x + s[17].x) / 2, 1e-9);
}

TEST(CursorRenderer, CapturedImagesAreRedrawnAtAHeightAndCached) {
    std::vector<QImage> images{solid(32, 32, Qt::red),   QImage(),
                               solid(10, 20, Qt::blue),  solid(16, 16, Qt::green),
                               solid(16, 16, Qt::white), solid(16, 16, Qt::white)};
    // Images 4 and 5 as no metadata.json reader would describe them: hotspots far off.
    std::vector<CursorImageInfo> infos{{4, 4, 16, 16},    {8, 8, 16, 16},
                                       {2, 3, 8, 24},     CursorImageInfo::unreadable(),
                                       {1e10, 4, 16, 16}, {-3e9, 1e308, 16, 16}};
    CursorRenderer r = track({event(0, 0, 0)}, CursorSettings{}, images, infos);
    struct Case {
        int n;
        double h;
        QSize size;
    };
    const Case cases[] = {
        {0, 24, QSize(24, 24)},
        {0, 10.2, QSize(11, 11)},
        {2, 48, QSize(16, 48)},  // the description's 8 x 24 points set the aspect, not the pixels
    };
    for (const Case& c : cases) {
        const QImage image = r.scaledCursorImage(c.n, c.h);
        EXPECT_EQ(image.size(), c.size) << c.n << " at " << c.h;
    }
    // Same height: the cached image; another height replaces it; back again: made anew.
    const qint64 at24 = r.scaledCursorImage(0, 24).cacheKey();
    EXPECT_EQ(r.scaledCursorImage(0, 24).cacheKey(), at24);
    const qint64 at30 = r.scaledCursorImage(0, 30).cacheKey();
    EXPECT_NE(at30, at24);
    EXPECT_NE(r.scaledCursorImage(0, 24).cacheKey(), at24);
    // No image under that number (none, a placeholder of a file that did not load, a
    // description that could not be read, a negative number): the arrow of the same height.
    for (int n : {-1, 1, 3, 6, 1000}) {
        const QImage fallback = r.scaledCursorImage(n, 24);
        EXPECT_EQ(fallback.height(), 24) << n;
        EXPECT_EQ(fallback.cacheKey(), r.arrowCursorImage(24).cacheKey()) << n;
    }
    // Hotspots as fractions; none without a usable description, nor where the
    // arrow is drawn (its tip on the place, not another image's hotspot).
    EXPECT_EQ(r.hotspotFraction(0), (Point{0.25, 0.25}));
    EXPECT_EQ(r.hotspotFraction(2), (Point{0.25, 0.125}));
    EXPECT_EQ(r.hotspotFraction(7), (Point{0, 0}));
    EXPECT_EQ(r.hotspotFraction(1), (Point{0, 0}));
    EXPECT_EQ(r.hotspotFraction(3), (Point{0, 0}));
    // A hotspot off the image is held to its edge.
    EXPECT_EQ(r.hotspotFraction(4), (Point{1, 0.25}));
    EXPECT_EQ(r.hotspotFraction(5), (Point{0, 1}));
}

TEST(CursorRenderer, DrawnArrowHasItsTipNearTheTopLeftCorner) {
    const QImage arrow = CursorRenderer::fallbackArrowImage(22);
    ASSERT_EQ(arrow.size(), QSize(17, 24));
    // The tip at (1, 1): the outline's stroke starts there; nothing right of the
    // arrow's upper edge, a white inside, a dark left edge.
    EXPECT_GT(qAlpha(arrow.pixel(1, 1)), 100);
    EXPECT_LT(qRed(arrow.pixel(1, 1)), qAlpha(arrow.pixel(1, 1)));
    EXPECT_EQ(qAlpha(arrow.pixel(12, 3)), 0);
    EXPECT_EQ(qAlpha(arrow.pixel(16, 1)), 0);
    EXPECT_EQ(arrow.pixel(4, 10), qRgba(255, 255, 255, 255));
    EXPECT_GT(qAlpha(arrow.pixel(0, 10)), 80);
    EXPECT_LT(qRed(arrow.pixel(0, 10)), 20);
    EXPECT_EQ(qAlpha(arrow.pixel(0, 23)), 0);
    EXPECT_EQ(CursorRenderer::fallbackArrowImage(44).size(), QSize(34, 48));
    EXPECT_TRUE(CursorRenderer::fallbackArrowImage(0).isNull());
}

TEST(CursorRenderer, SystemArrowComesFromTheCursorTheme) {
    CursorRenderer r = track({});
    const QImage& theme = systemArrowCursor();
    if (theme.isNull()) GTEST_SKIP() << "no cursor theme with left_ptr is installed";
    const QImage arrow = r.arrowCursorImage(32);
    EXPECT_EQ(arrow.height(), 32);
    EXPECT_EQ(arrow.width(), static_cast<int>(std::ceil(32.0 * theme.width() / theme.height())));
    EXPECT_EQ(r.arrowCursorImage(32).cacheKey(), arrow.cacheKey());
    // The tip: the first visible pixels are in the top-left corner.
    int firstRow = -1;
    for (int y = 0; y < arrow.height() && firstRow < 0; ++y)
        for (int x = 0; x < arrow.width(); ++x)
            if (qAlpha(arrow.pixel(x, y)) > 32) {
                firstRow = y;
                EXPECT_LE(x, 3);
                break;
            }
    EXPECT_GE(firstRow, 0);
    EXPECT_LE(firstRow, 3);
}

TEST(CursorRenderer, CircleIsAWhiteDotWithAShadowBelow) {
    CursorRenderer r = track({});
    const QImage dot = r.circleCursorImage(23.5);
    ASSERT_EQ(dot.size(), QSize(24, 24));
    // White at 0.95 over its own shadow.
    EXPECT_GE(qAlpha(dot.pixel(12, 12)), 242);
    EXPECT_EQ(qRed(dot.pixel(12, 12)), 242);
    // Below the dot (one pixel lower in a y-up image means further down the rows) the
    // shadow is darker than above it.
    EXPECT_GT(qAlpha(dot.pixel(12, 23)), qAlpha(dot.pixel(12, 0)));
    EXPECT_LT(qRed(dot.pixel(12, 23)), qAlpha(dot.pixel(12, 23)));  // grey, not white
    EXPECT_EQ(r.circleCursorImage(23.5).cacheKey(), dot.cacheKey());
    EXPECT_TRUE(r.circleCursorImage(0).isNull());
}

TEST(CursorRenderer, ClickEffectsAliveAtATime) {
    CursorSettings on;
    on.showClickEffect = true;
    struct Case {
        const char* name;
        CursorEventType type;
        double age;
        bool alive;
    };
    const Case cases[] = {
        {"left click now", CursorEventType::leftClick, 0, true},
        {"left click", CursorEventType::leftClick, 0.2, true},
        {"recorded left click (mouse down)", CursorEventType::leftMouseDown, 0.1, true},
        {"right click", CursorEventType::rightClick, 0.3, true},
        {"0.35 s old", CursorEventType::leftClick, 0.35, false},
        {"in the future", CursorEventType::rightClick, -0.01, false},
        {"mouse up", CursorEventType::leftMouseUp, 0.1, false},
        {"move", CursorEventType::move, 0.1, false},
        {"scroll", CursorEventType::scroll, 0.1, false},
        {"key", CursorEventType::keyDown, 0.1, false},
    };
    for (const Case& c : cases) {
        const CursorRenderer r = track({event(0, 120, 80, c.type), event(9, 2, 2)}, on);
        const auto effects = r.clickEffects(c.age);
        ASSERT_EQ(effects.size(), c.alive ? 1u : 0u) << c.name;
        if (c.alive) {
            EXPECT_EQ(effects[0].position, (Point{120, 80})) << c.name;  // recorded, not flipped
            EXPECT_NEAR(effects[0].progress, c.age / 0.35, 1e-12) << c.name;
        }
    }
    const CursorRenderer off = track({event(5, 120, 80, CursorEventType::leftClick)});
    EXPECT_TRUE(off.clickEffects(5.1).empty());
}

// The export's ripple: the first click in event order inside the crop (right and top
// edges excluded), even when a newer one lies outside it.
TEST(CursorRenderer, FrameRippleIsTheFirstClickInsideTheCrop) {
    CursorSettings on;
    on.showClickEffect = true;
    const CursorRenderer r = track({event(1.0, 100, 900, CursorEventType::leftMouseDown),  // y up 100
                                    event(1.1, 500, 500, CursorEventType::rightClick),     // y up 500
                                    event(1.2, 50, 950, CursorEventType::leftClick)},      // y up 50
                                   on);
    struct Case {
        double t;
        Rect crop;
        std::optional<Point> position;
        double progress;
    };
    const Case cases[] = {
        {1.15, Rect(0, 0, 1000, 1000), Point{100, 100}, 0.15 / 0.35},
        {1.15, Rect(300, 300, 400, 400), Point{500, 500}, 0.05 / 0.35},
        {1.15, Rect(100, 100, 400, 400), Point{100, 100}, 0.15 / 0.35},  // left/bottom edge inside
        {1.15, Rect(0, 0, 100, 100), std::nullopt, 0},                   // right/top edge outside
        {1.40, Rect(0, 0, 1000, 1000), Point{500, 500}, 0.3 / 0.35},     // the first is over
        {1.56, Rect(0, 0, 1000, 1000), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto ripple = r.frameRipple(c.t, c.crop);
        ASSERT_EQ(ripple.has_value(), c.position.has_value()) << c.t;
        if (ripple) {
            EXPECT_EQ(ripple->position, *c.position) << c.t;
            EXPECT_NEAR(ripple->progress, c.progress, 1e-9) << c.t;
        }
    }
    EXPECT_FALSE(track(r.events()).frameRipple(1.15, Rect(0, 0, 1000, 1000)));  // effect off
}

TEST(CursorRenderer, RippleGrowsAndFades) {
    struct Case {
        double progress;
        double radius;  // 1 + 1.5 p times the base
        double fill;    // (1 - p) * 0.4
    };
    const Case cases[] = {{0, 20, 0.4}, {0.5, 35, 0.2}, {0.9, 47, 0.04}};
    for (const Case& c : cases) {
        const PlacedImage ripple = CursorRenderer::clickEffectImage(Point{300, 200}, c.progress, 20);
        const int n = static_cast<int>(std::ceil(2 * c.radius));
        ASSERT_EQ(ripple.image.size(), QSize(n, n)) << c.progress;
        EXPECT_NEAR(ripple.origin.x, 300 - c.radius, 1e-9);
        EXPECT_NEAR(ripple.origin.y, 200 - c.radius, 1e-9);
        EXPECT_NEAR(qAlpha(ripple.image.pixel(n / 2, n / 2)), c.fill * 255, 1.5) << c.progress;
        EXPECT_EQ(qAlpha(ripple.image.pixel(0, 0)), 0);
        // The rim: the fill plus a stroke at 0.8 of its alpha.
        const double rim = c.fill + 0.8 * c.fill * (1 - c.fill);
        EXPECT_NEAR(qAlpha(ripple.image.pixel(n / 2, 2)), rim * 255, 0.25 * 255 * c.fill + 2) << c.progress;
    }
    EXPECT_TRUE(CursorRenderer::clickEffectImage(Point{0, 0}, 0, 0).isEmpty());
    EXPECT_TRUE(CursorRenderer::clickEffectImage(Point{0, 0}, NAN, 10).isEmpty());
}

TEST(CursorImageLoader, AFileThatCannotBeReadKeepsItsNumber) {
    const TemporaryFolder temporary("ostraval_cursor_loader");
    ASSERT_FALSE(temporary.path().empty()) << temporary.error();
    const std::filesystem::path folder = temporary.path();
    solid(8, 8, Qt::red).save(QString::fromStdString((folder / "cursor_0.png").string()));
    {
        std::FILE* broken = std::fopen((folder / "cursor_1.png").c_str(), "wb");
        std::fputs("not a png", broken);
        std::fclose(broken);
    }
    solid(4, 6, Qt::blue).save(QString::fromStdString((folder / "cursor_3.png").string()));
    const std::vector<QImage> images = loadCursorImages(folder, 4);
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(images[0].size(), QSize(8, 8));
    EXPECT_TRUE(images[1].isNull());
    EXPECT_TRUE(images[2].isNull());  // missing
    EXPECT_EQ(images[3].size(), QSize(4, 6));
    EXPECT_EQ(images[3].format(), kCompositeFormat);
}
