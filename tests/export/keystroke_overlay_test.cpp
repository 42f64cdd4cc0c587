#include "export/keystroke_overlay.h"

#include <cmath>
#include <filesystem>

#include <QCryptographicHash>
#include <QFontInfo>
#include <gtest/gtest.h>

#include "export/cursor_renderer.h"
#include "../ui/qt_test_app.h"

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
    qtTestApp();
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
    qtTestApp();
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
    qtTestApp();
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
    qtTestApp();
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
    qtTestApp();
    const CursorRenderer r = keys({key(1, "a"), key(2, "b")});
    const qint64 steady = r.keystrokeOverlayImage(1.1, 1920, 1080, 2.0)->image.cacheKey();
    EXPECT_EQ(r.keystrokeOverlayImage(1.2, 1920, 1080, 2.0)->image.cacheKey(), steady);     // nothing changed
    EXPECT_NE(r.keystrokeOverlayImage(2.1, 1920, 1080, 2.0)->image.cacheKey(), steady);     // "b" arrived
    const qint64 fading = r.keystrokeOverlayImage(2.7, 1920, 1080, 2.0)->image.cacheKey();  // "a" fades
    EXPECT_NE(r.keystrokeOverlayImage(2.8, 1920, 1080, 2.0)->image.cacheKey(), fading);
    EXPECT_EQ(r.keystrokeOverlayImage(2.8, 1280, 720, 2.0)->image.width(), 1280);
}

// The pills of a table of cases, pinned byte for byte: a change to how the pill is
// drawn must leave every picture as it was. The hashes hold for the fonts and the Qt
// build they were taken with (Inter from fontconfig, Qt as named below); where text
// renders otherwise the pictures legitimately differ and the test says so and stops.
TEST(KeystrokeOverlay, PicturesStayAsTheyWere) {
    qtTestApp();
    const QString pinnedQt = QStringLiteral("6.4.2");
    if (QFontInfo(KeystrokeOverlay::keyFont(15.4)).family() != QStringLiteral("Inter") || qVersion() != pinnedQt) {
        GTEST_SKIP() << "pictures pinned with Inter and Qt " << pinnedQt.toStdString() << "; here Qt " << qVersion();
    }
    using E = KeystrokeOverlay::Entry;
    std::vector<E> many;
    for (int i = 0; i < 25; ++i)
        many.push_back({i % 3 ? "" : "⇧", std::string(1, static_cast<char>('A' + i)), 0.05 * i});
    struct Case {
        const char* name;
        std::vector<E> entries;
        double width;
        double height;
        double duration;
        KeystrokeSize size;
        double drawingScale;
        const char* hash;
    };
    const std::vector<E> three = {{"⌘", "↩", 0}, {"", "A", 0}, {"⌃⇧", "F5", 0}};
    const Case cases[] = {
        {"one key",
         {{"", "a", 0}},
         1920,
         1080,
         2.5,
         KeystrokeSize::medium,
         1,
         "1920x89 8c7e6450cd44d4f0f28ae6fcd98dc51652c681b4"},
        {"three keys", three, 1920, 1080, 2.5, KeystrokeSize::medium, 1,
         "1920x89 ed0f69f37c46789cf0ae830e44b6e904bdbcf507"},
        {"fading in turn",
         {{"⌘", "↩", 2.45}, {"", "A", 2.2}, {"⌃⇧", "F5", 1.9}},
         1920,
         1080,
         2.5,
         KeystrokeSize::medium,
         1,
         "1920x89 9c61e4f9d4722dd815e8540ffeeb1d0ba9240361"},
        {"all but gone",
         {{"", "Z", 2.499}},
         1920,
         1080,
         2.5,
         KeystrokeSize::medium,
         1,
         "1920x89 a90146b225449c57d02d337bfc453c9425e7829d"},
        {"long labels",
         {{"⌃⌥⇧⌘", "Backspace", 0}, {"⌥", "PageDown", 0.3}, {"", "⎋", 0.6}},
         1920,
         1080,
         2.5,
         KeystrokeSize::medium,
         1,
         "1920x89 1d92ab38184e05b1e84eeb258eca28e1cb1bc2da"},
        {"more than fit", many, 1920, 1080, 2.5, KeystrokeSize::medium, 1,
         "1920x89 23dfff8aa8926bc01100a1456fdb6baacace63a0"},
        {"small at 720p (font floor)", three, 1280, 720, 2.5, KeystrokeSize::small, 1,
         "1280x53 8cdda50835170e025d1b0a1bd06a33cb3be5e038"},
        {"large at 4K", three, 3840, 2160, 2.5, KeystrokeSize::large, 1,
         "3840x211 2bab94064b13ba917ad818cc0eba342f1750e60e"},
        {"odd size", three, 1001, 333, 2.5, KeystrokeSize::large, 1,
         "1001x45 229e7e0cd4011c7f69f4bb21caadc0acc87750e2"},
        {"wider than the output", many, 320, 200, 2.5, KeystrokeSize::large, 1,
         "320x23 7378479574c4107cc3bddf65952de900cacf78fc"},
        {"preview at half scale", three, 960, 540, 2.5, KeystrokeSize::medium, 0.5,
         "960x44 2cefcf92b2690f83562cd166bb69191741f1c66e"},
        {"preview at double scale",
         {{"⌘", "K", 0.1}},
         3840,
         2160,
         1.0,
         KeystrokeSize::small,
         2,
         "3840x155 22ab9b1673bfaa18257af15c32ac9aa21a285e5a"},
    };
    // Once with a shadow made for each pill, once with one cache that keeps the shadow
    // from pill to pill where the shape stays.
    KeystrokeOverlay::ShadowCache kept;
    for (const bool keep : {false, true}) {
        for (const Case& c : cases) {
            KeystrokeOverlay::ShadowCache fresh;
            const auto pill = KeystrokeOverlay::render(c.entries, c.width, c.height, c.duration, c.size, c.drawingScale,
                                                       keep ? kept : fresh);
            ASSERT_TRUE(pill) << c.name;
            EXPECT_EQ(pill->origin, (Point{0, 0})) << c.name;
            const QImage& image = pill->image;
            QCryptographicHash hash(QCryptographicHash::Sha1);
            for (int y = 0; y < image.height(); ++y) {
                hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)),
                                            static_cast<qsizetype>(image.width()) * 4));
            }
            const std::string got = std::to_string(image.width()) + "x" + std::to_string(image.height()) + " " +
                                    hash.result().toHex().toStdString();
            EXPECT_EQ(got, c.hash) << c.name << (keep ? " (shadow kept)" : "");
        }
    }
}
