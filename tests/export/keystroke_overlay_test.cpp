#include "export/keystroke_overlay.h"

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "export/cursor_renderer.h"
#include "qt_gui_app.h"

namespace {

CursorEvent key(double t, std::optional<std::string> character, std::optional<std::uint64_t> modifiers = {}) {
    CursorEvent e;
    e.timestamp = t;
    e.eventType = CursorEventType::keyDown;
    e.keyCharacter = std::move(character);
    e.keyModifiers = modifiers;
    return e;
}

CursorRenderer keys(std::vector<CursorEvent> events, bool show = true, KeystrokeSize size = KeystrokeSize::medium) {
    CursorSettings s;
    s.showKeystrokes = show;
    s.keystrokeSize = size;
    return CursorRenderer(std::move(events), 1080, s, {}, {});
}

// The pill's extent in a y-up image: its columns and rows where the fill (alpha 0.45,
// well above the shadow's) covers a probe line through its middle.
struct Extent {
    int left = -1, right = -1, bottom = -1, top = -1;
};
Extent pillExtent(const QImage& image) {
    Extent e;
    const int h = image.height();
    int middleRow = -1;
    for (int y = h - 1; y >= 0 && middleRow < 0; --y) {
        if (qAlpha(image.pixel(image.width() / 2, y)) > 100) middleRow = y;  // the pill's lowest row
    }
    if (middleRow < 0) return e;
    e.bottom = h - 1 - middleRow;
    int y = middleRow;
    while (y >= 0 && qAlpha(image.pixel(image.width() / 2, y)) > 100) --y;
    e.top = h - 1 - (y + 1);
    const int row = (middleRow + y + 1) / 2;
    for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, row)) > 100) {
            if (e.left < 0) e.left = x;
            e.right = x;
        }
    }
    return e;
}

}  // namespace

TEST(KeystrokeOverlay, ScaleFontAndFade) {
    struct ScaleCase {
        double width;
        KeystrokeSize size;
        double scale;
        double font;
    };
    const ScaleCase scales[] = {
        {1920, KeystrokeSize::medium, 1.1, 15.4},   {1920, KeystrokeSize::small, 0.825, 11.55},
        {1920, KeystrokeSize::large, 1.485, 20.79}, {1280, KeystrokeSize::small, 0.55, 9},  // held at 9
        {3840, KeystrokeSize::medium, 2.2, 30.8},
    };
    for (const ScaleCase& c : scales) {
        EXPECT_NEAR(KeystrokeOverlay::scale(c.width, c.size), c.scale, 1e-12) << c.width;
        EXPECT_NEAR(KeystrokeOverlay::keyFontSize(KeystrokeOverlay::scale(c.width, c.size)), c.font, 1e-12) << c.width;
    }
    struct FadeCase {
        double age;
        double opacity;
    };
    const FadeCase fades[] = {{0, 1}, {1.8, 1}, {1.874, 1}, {2.1875, 0.75}, {2.5, 0}, {3, 0}};
    for (const FadeCase& c : fades) {
        EXPECT_NEAR(KeystrokeOverlay::opacity(c.age, 2.5), c.opacity, 1e-9) << c.age;
    }
}

TEST(KeystrokeOverlay, WhichKeyPressesGetACap) {
    ensureGuiApp();
    EXPECT_FALSE(keys({key(1, "a")}, false).keystrokeOverlayImage(1.5, 1920, 1080, 2.5));  // switched off
    EXPECT_FALSE(keys({key(1, std::nullopt)}).keystrokeOverlayImage(1.5, 1920, 1080, 2.5));
    EXPECT_FALSE(keys({key(1, "")}).keystrokeOverlayImage(1.5, 1920, 1080, 2.5));
    EXPECT_FALSE(keys({key(1, "a")}).keystrokeOverlayImage(0.9, 1920, 1080, 2.5));  // not yet
    EXPECT_FALSE(keys({key(1, "a")}).keystrokeOverlayImage(3.6, 1920, 1080, 2.5));  // gone
    EXPECT_TRUE(keys({key(1, "a")}).keystrokeOverlayImage(3.5, 1920, 1080, 2.5));   // at its last moment
    CursorEvent click = key(1, "a");
    click.eventType = CursorEventType::leftClick;
    EXPECT_FALSE(keys({click}).keystrokeOverlayImage(1.5, 1920, 1080, 2.5));
}

// The pill is centred, its bottom at 4 % of the output height, as wide as its caps.
TEST(KeystrokeOverlay, PillIsCentredAtTheBottom) {
    ensureGuiApp();
    const CursorRenderer r = keys({key(1, "Return", 0x100000), key(1.2, "a"), key(1.3, "F5", 0x20000 | 0x40000)});
    const auto pill = r.keystrokeOverlayImage(1.5, 1920, 1080, 2.5);
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->origin, (Point{0, 0}));
    EXPECT_EQ(pill->image.width(), 1920);
    const double s = 1.1;
    const double f = 15.4;
    const double pillH = 12 * s + f + 8 * s;
    EXPECT_EQ(pill->image.height(), static_cast<int>(8 * s + 0.04 * 1080 + pillH));
    const Extent e = pillExtent(pill->image);
    EXPECT_NEAR(e.bottom, 0.04 * 1080, 1.5);
    EXPECT_NEAR(e.top + 1 - e.bottom, pillH, 2);
    EXPECT_NEAR((e.left + e.right + 1) / 2.0, 960, 1.5);
    // The width from the caps' measured glyphs.
    const auto chips = KeystrokeOverlay::layoutChips({{"⌘", "↩", 0}, {"", "A", 0}, {"⌃⇧", "F5", 0}}, s);
    double width = 20 * s + 4 * s * 2;
    for (const auto& chip : chips) {
        width += 16 * s + chip.modSize.width + chip.charSize.width + (chip.modSymbols.empty() ? 0 : 2 * s);
    }
    EXPECT_NEAR(e.right + 1 - e.left, width, 2);
    const std::filesystem::path folder = std::filesystem::path(OSTRAVAL_BUILD_DIR) / "export_frames";
    std::filesystem::create_directories(folder);
    pill->image.save(QString::fromStdString((folder / "key_caps.png").string()));
}

// With 25 key presses in the window the 20 newest show, the oldest of them at the left.
TEST(KeystrokeOverlay, TwentyNewestCapsOldestLeft) {
    ensureGuiApp();
    std::vector<CursorEvent> events;
    std::vector<KeystrokeOverlay::Entry> newest;
    for (int i = 0; i < 25; ++i) {
        const std::string label(1, static_cast<char>('A' + i));
        events.push_back(key(1 + i * 0.01, label));
        if (i >= 5) newest.push_back({"", label, 0});
    }
    const auto pill = keys(events).keystrokeOverlayImage(1.3, 1920, 1080, 2.5);
    ASSERT_TRUE(pill);
    const auto chips = KeystrokeOverlay::layoutChips(newest, 1.1);
    ASSERT_EQ(chips.size(), 20u);
    EXPECT_EQ(chips.front().charLabel, "F");
    double width = 20 * 1.1 + 4 * 1.1 * 19;
    for (const auto& chip : chips) width += 16 * 1.1 + chip.charSize.width;
    const Extent e = pillExtent(pill->image);
    EXPECT_NEAR(e.right + 1 - e.left, width, 2);
    EXPECT_EQ(KeystrokeOverlay::layoutChips(std::vector<KeystrokeOverlay::Entry>(25, {"", "W", 0}), 1).size(), 20u);
}

// A fading cap is fainter than a fresh one: its fill and its text carry its opacity.
TEST(KeystrokeOverlay, OldCapsFadeOut) {
    ensureGuiApp();
    auto capAlpha = [](double age) {
        const auto pill = keys({key(10 - age, "W")}).keystrokeOverlayImage(10, 1920, 1080, 2.0);
        EXPECT_TRUE(pill);
        const Extent e = pillExtent(pill->image);
        // The cap's fill just inside its left edge, mid-height (y up, so flip).
        const int x = e.left + static_cast<int>(10 * 1.1) + 3;
        const int y = pill->image.height() - 1 - (e.bottom + e.top) / 2;
        return qRed(pill->image.pixel(x, y));
    };
    const int fresh = capAlpha(0.5);
    const int fading = capAlpha(1.9);
    EXPECT_GT(fresh, fading);
    EXPECT_NEAR(fresh - fading, 0.1 * 255 * (1 - KeystrokeOverlay::opacity(1.9, 2.0)), 3);
}

// The pill is drawn again only when what it shows changes: a new key press, a fading
// cap, another output size.
TEST(KeystrokeOverlay, PillIsRedrawnOnlyWhenItChanges) {
    ensureGuiApp();
    const CursorRenderer r = keys({key(1, "a"), key(2, "b")});
    const qint64 steady = r.keystrokeOverlayImage(1.1, 1920, 1080, 2.0)->image.cacheKey();
    EXPECT_EQ(r.keystrokeOverlayImage(1.2, 1920, 1080, 2.0)->image.cacheKey(), steady);     // nothing changed
    EXPECT_NE(r.keystrokeOverlayImage(2.1, 1920, 1080, 2.0)->image.cacheKey(), steady);     // "b" arrived
    const qint64 fading = r.keystrokeOverlayImage(2.7, 1920, 1080, 2.0)->image.cacheKey();  // "a" fades
    EXPECT_NE(r.keystrokeOverlayImage(2.8, 1920, 1080, 2.0)->image.cacheKey(), fading);
    EXPECT_EQ(r.keystrokeOverlayImage(2.8, 1280, 720, 2.0)->image.width(), 1280);
}
