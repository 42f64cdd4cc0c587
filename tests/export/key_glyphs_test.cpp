#include "export/key_glyphs.h"

#include <gtest/gtest.h>

#include <QTextLayout>

#include "export/keystroke_overlay.h"
#include "../ui/qt_test_app.h"

TEST(KeyGlyphs, KeyNamesBecomeTheirGlyphs) {
    struct Case {
        const char* key;
        const char* glyph;
    };
    const Case cases[] = {
        {"Return", "↩"}, {"Tab", "⇥"}, {"Space", "␣"}, {"Delete", "⌫"}, {"ForwardDelete", "⌦"},
        {"Escape", "⎋"}, {"←", "←"},   {"→", "→"},     {"↑", "↑"},      {"↓", "↓"},
        {"a", "A"},      {"z", "Z"},   {"7", "7"},     {";", ";"},      {"é", "É"},
        {"F12", "F12"},  {"F5", "F5"}, {"", ""},       {"ab", "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keystrokeDisplaySymbol(c.key), c.glyph) << "key " << c.key;
    }
}

TEST(KeyGlyphs, OneCharacterIsOneGraphemeNotOneByte) {
    // "e" with a combining acute accent is one character on the key cap.
    EXPECT_EQ(keystrokeDisplaySymbol("e\u0301"), "E\u0301");
    // Lower case "ß" has a two-letter upper case.
    EXPECT_EQ(keystrokeDisplaySymbol("ß"), "SS");
}

TEST(KeyGlyphs, ModifierMasksInFixedOrder) {
    struct Case {
        std::optional<std::uint64_t> mask;
        const char* glyphs;
    };
    const Case cases[] = {
        {std::nullopt, ""},
        {0, ""},
        {0x10000, ""},  // caps lock only
        {0x40000, "⌃"},
        {0x80000, "⌥"},
        {0x20000, "⇧"},
        {0x100000, "⌘"},
        {0x100000 | 0x20000, "⇧⌘"},                        // shift before command
        {0x100000 | 0x80000 | 0x40000 | 0x20000, "⌃⌥⇧⌘"},  // all four
        {0x100000 | 0x10000 | 0x100, "⌘"},                 // other bits ignored
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keystrokeModifierSymbols(c.mask), c.glyphs)
            << "mask " << (c.mask ? std::to_string(*c.mask) : std::string("none"));
    }
}

// Every glyph a key cap can show must come out of a real font, not as the
// missing-glyph box: the fonts of the caps, with Qt's fallback through fontconfig.
TEST(KeyGlyphs, EveryCapGlyphHasAFont) {
    qtTestApp();
    const char* glyphs[] = {"⌃", "⌥", "⇧", "⌘", "↩", "⇥", "␣", "⌫", "⌦", "⎋", "←", "→", "↑", "↓", "A", "F12"};
    for (const QFont& font : {KeystrokeOverlay::keyFont(15.4), KeystrokeOverlay::modifierFont(15.4)}) {
        for (const char* glyph : glyphs) {
            QTextLayout layout(QString::fromUtf8(glyph), font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            ASSERT_FALSE(runs.isEmpty()) << glyph;
            for (const QGlyphRun& run : runs) {
                for (quint32 index : run.glyphIndexes()) {
                    EXPECT_NE(index, 0u) << "glyph " << glyph << " renders as the missing-glyph box in "
                                         << run.rawFont().familyName().toStdString();
                }
            }
        }
    }
}
