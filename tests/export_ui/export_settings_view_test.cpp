/*
 * Checks the export settings panel and the rules it applies to typed sizes and rates. The free
 * functions parseWholeNumber, wholeNumberText, sizeForTypedWidth, sizeForTypedHeight,
 * fpsForTypedText and highlightedResolution are tested alone with table cases. The fixture then
 * builds an ExportSettingsView whose read callback returns settings_ and whose write callback
 * replaces settings_ and counts writes_, so each test sees exactly what a click or keystroke
 * committed. Clicks and keys go through QTest on a shown panel, because field visibility and the
 * editing state that follows focus are part of what is checked.
 */
#include "export_ui/export_settings_view.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <limits>
#include <string>

#include "export_ui/focus_tracking_text_field.h"
#include "export_ui/output_size_rules.h"
#include "model/output_settings.h"
#include "ui/animation.h"
#include "ui/dark_theme.h"
#include "ui/segmented_row.h"
#include "export_ui_test_support.h"

using namespace export_ui_test;

namespace {

// Only a whole string of ASCII digits with at most one leading sign parses. Spaces, separators,
// decimals and values outside the int64 range all give no value rather than a clamped or partial
// one.
TEST(OutputSizeRules, NumberRule) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"1920", 1920},
        {"+5", 5},
        {"-3", -3},
        {"0", 0},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {" 12", std::nullopt},
        {"1 200", std::nullopt},
        {"1,200", std::nullopt},
        {"12.5", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", std::nullopt},
        {"\u0661\u0662", std::nullopt},  // Arabic-Indic digits are not ASCII digits
    };
    for (const Case& c : cases) {
        // The text is streamed on failure so the failing case is named.
        EXPECT_EQ(parseWholeNumber(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

// A stored double is shown rounded to a whole number, with halves going away from zero (1919.5 to
// 1920, -3.5 to -4); negative zero, denormals and non-finite values are shown as "0".
TEST(OutputSizeRules, StoredNumbersShowAsTheirWholeDigits) {
    struct Case {
        double value;
        const char* expected;
    };
    // 9007199254740993.0 cannot be held by a double and becomes 2^53, hence the expected ...992.
    // 0x1p63 is 2^63, one past INT64_MAX, and must still print in full.
    const Case cases[] = {
        {1920, "1920"},
        {1919.5, "1920"},
        {-0.0, "0"},
        {5e-324, "0"},
        {-3.5, "-4"},
        {9007199254740993.0, "9007199254740992"},
        {0x1p63, "9223372036854775808"},
        {-0x1p63, "-9223372036854775808"},
        {1e308, nullptr},  // every digit of the double, not a number wrapped to another
        {std::numeric_limits<double>::infinity(), "0"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
    };
    for (const Case& c : cases) {
        const QString text = wholeNumberText(c.value);
        if (c.expected) {
            EXPECT_EQ(text.toStdString(), c.expected) << c.value;
        } else {
            // For 1e308 only the length and leading digits are checked: 309 digits shows the value
            // was printed whole, not cast to an integer type.
            EXPECT_EQ(text.size(), 309) << c.value;
            EXPECT_TRUE(text.startsWith("1000000000000000010979")) << text.toStdString();
        }
    }
}

// A typed side becomes an even output size that keeps the source's aspect. For example "1281" on
// 1920x1080 is raised to 1282, and the height 1282·1080/1920 = 721.125 ends at the even 722.
// Likewise "+5" gives 6, and its height 3.375 rises to 4.
TEST(OutputSizeRules, TypedSizesAndRates) {
    const Size wide{1920, 1080};
    struct Case {
        const char* name;
        bool width;  // typed into the width field, else the height field
        const char* text;
        Size source;
        std::optional<Size> expected;
    };
    // A source with a zero or non-finite side falls back to 16:9. When the derived side would pass
    // 8192, that side is held at 8192 and the typed one recomputed. Height 4320 on 2560x1080 would
    // need width 10240, so the width is 8192 and the height 8192·1080/2560 = 3456.
    const Case cases[] = {
        {"1280 wide", true, "1280", wide, Size{1280, 720}},
        {"odd width raised", true, "1281", wide, Size{1282, 722}},
        {"clamped width", true, "9000", wide, Size{7680, 4320}},
        {"plus sign", true, "+5", wide, Size{6, 4}},
        {"source height 0 is 16:9", true, "1280", Size{1920, 0}, Size{1280, 720}},
        {"source width 0 is 16:9", true, "1280", Size{0, 1080}, Size{1280, 720}},
        {"non-finite source is 16:9", true, "1280", Size{std::nan(""), 1080}, Size{1280, 720}},
        {"21:9 height derives a width kept at 8192", false, "4320", Size{2560, 1080}, Size{8192, 3456}},
        {"9:16 width derives a height kept at 8192", true, "7680", Size{1080, 1920}, Size{4608, 8192}},
        {"5:1 tiny width keeps a height of 2", true, "2", Size{5000, 1000}, Size{2, 2}},
        {"clamped height", false, "5000", wide, Size{7680, 4320}},
        {"zero ignored", true, "0", wide, std::nullopt},
        {"negative ignored", false, "-3", wide, std::nullopt},
        {"letters ignored", true, "12a", wide, std::nullopt},
        {"cleared ignored", true, "", wide, std::nullopt},
    };
    // Each case names its field with a flag, so one loop covers both entry points.
    for (const Case& c : cases) {
        const auto got = c.width ? sizeForTypedWidth(QString::fromLatin1(c.text), c.source)
                                 : sizeForTypedHeight(QString::fromLatin1(c.text), c.source);
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // Whatever is typed into either field, the size written is one the export
    // writes: even sides within 2…8192; the width that follows the source's aspect
    // (autoAspectRatio) stays within 8192 too.
    for (const Size source :
         {wide, Size{2560, 1080}, Size{5120, 1440}, Size{1080, 1920}, Size{1000, 5000}, Size{0, 0}}) {
        // The texts include odd values, values past both caps and one far beyond any int. None is
        // rejected, so each must yield a size.
        for (const char* text : {"1", "3", "1281", "4320", "5000", "7680", "9000", "123456789"}) {
            for (const bool width : {true, false}) {
                const auto size = width ? sizeForTypedWidth(QString::fromLatin1(text), source)
                                        : sizeForTypedHeight(QString::fromLatin1(text), source);
                ASSERT_TRUE(size);
                const std::string where = std::to_string(source.width) + "x" + std::to_string(source.height) +
                                          (width ? " width " : " height ") + text;
                for (const double side : {size->width, size->height}) {
                    // fmod(side, 2) == 0 tests evenness on the double itself, which also catches
                    // fractional sides.
                    EXPECT_TRUE(side >= 2 && side <= OutputSettings::kMaxDimension && std::fmod(side, 2) == 0)
                        << where << ": " << side;
                }
                // With autoAspectRatio set, outputWidth recomputes the width from the source
                // aspect. This checks that this path also stays within kMaxDimension for every
                // written size, the 0x0 source included.
                OutputSettings settings;
                settings.resolution = *size;
                settings.autoAspectRatio = true;
                EXPECT_LE(settings.outputWidth(source.width, source.height), OutputSettings::kMaxDimension) << where;
            }
        }
    }

    // 240 is clamped to 120, while 0 and non-numbers give nothing to write.
    EXPECT_EQ(fpsForTypedText("24"), 24);
    EXPECT_EQ(fpsForTypedText("240"), 120);
    EXPECT_EQ(fpsForTypedText("0"), std::nullopt);
    EXPECT_EQ(fpsForTypedText("x"), std::nullopt);

    struct Highlight {
        double width;
        ResolutionOption option;
    };
    // In these cases a width between presets highlights the lower one, 640 (below all presets)
    // highlights fhd, and 5120 (above them) highlights uhd.
    for (const Highlight h : {Highlight{1920, ResolutionOption::fhd}, Highlight{2560, ResolutionOption::qhd},
                              Highlight{3000, ResolutionOption::qhd}, Highlight{5120, ResolutionOption::uhd},
                              Highlight{640, ResolutionOption::fhd}}) {
        EXPECT_EQ(highlightedResolution(h.width), h.option) << h.width;
    }
    // Raw values match case-sensitively: "4K" is known and "4k" is not.
    EXPECT_EQ(resolutionOptionFromRawValue("4K"), ResolutionOption::uhd);
    EXPECT_EQ(resolutionOptionFromRawValue("4k"), std::nullopt);
}

class ExportSettingsViewTest : public ::testing::Test {
protected:
    // Each test needs the shared QApplication first. Animations are off so visibility changes land
    // at once and can be checked right after a call.
    void SetUp() override {
        qtTestApp();
        applyDarkTheme(*qApp);
        Animations::setEnabled(false);
    }

    // The panel reads and writes through the fixture, so settings_ is the single store. Each test
    // sets settings_ before calling this, because the panel takes its starting state from the
    // reader.
    std::unique_ptr<ExportSettingsView> makePanel(Size source = {1920, 1080}) {
        auto panel = std::make_unique<ExportSettingsView>([this] { return settings_; },
                                                          [this](const OutputSettings& s) {
                                                              settings_ = s;
                                                              ++writes_;
                                                          },
                                                          nullptr, source);
        // The panel is shown so that isVisible on its fields and keyboard focus behave as on
        // screen.
        panel->resize(268, 200);
        panel->show();
        return panel;
    }

    // Types into a field as the user would, then ends the edit with Return.
    static void type(FocusTrackingTextField* field, const QString& text, bool finish = true) {
        // Selecting all and deleting first empties the field; for the size fields empty text is
        // rejected, so the clear commits nothing. Each typed character is then its own edit. With
        // finish false the field stays in its editing state, so tests can read the shown text
        // before the edit ends.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        if (finish) QTest::keyClick(field, Qt::Key_Return);
    }

    // writes_ counts calls of the write callback, which tells "wrote the same value" apart from
    // "wrote nothing".
    OutputSettings settings_;
    int writes_ = 0;
};

TEST_F(ExportSettingsViewTest, PresetsHighlightAndWriteOnlyTheirPart) {
    settings_.fps = 24;
    settings_.autoAspectRatio = true;
    auto panel = makePanel();
    // Index 0 is the 1920x1080 preset that matches the default resolution.
    EXPECT_EQ(panel->highlightedResolutionIndex(), 0);
    EXPECT_EQ(panel->highlightedFPSIndex(), -1);  // 24 matches no preset
    EXPECT_EQ(panel->resolutionRow()->selectedIndex(), 0);

    // Option 2 of the resolution row is expected to write 3840x2160. The rate and the aspect flag
    // must stay as they were, since a preset writes only its own part.
    QTest::mouseClick(panel->resolutionRow(), Qt::LeftButton, {},
                      panel->resolutionRow()->optionRect(2).center().toPoint());
    EXPECT_EQ(settings_.resolution, (Size{3840, 2160}));
    EXPECT_EQ(settings_.fps, 24);
    EXPECT_TRUE(settings_.autoAspectRatio);
    EXPECT_EQ(panel->resolutionRow()->selectedIndex(), 2);

    // Option 0 of the frame-rate row writes 30.
    QTest::mouseClick(panel->frameRateRow(), Qt::LeftButton, {},
                      panel->frameRateRow()->optionRect(0).center().toPoint());
    EXPECT_EQ(settings_.fps, 30);
    EXPECT_EQ(settings_.resolution, (Size{3840, 2160}));
    EXPECT_EQ(panel->frameRateRow()->selectedIndex(), 0);
}

TEST_F(ExportSettingsViewTest, CustomSizeTypingCommitsEveryKeystrokeWithTheMatchingHeight) {
    settings_.resolution = {1920, 1080};
    settings_.autoAspectRatio = true;
    // The 2560x1080 source is wider than the stored 16:9 resolution, so the fields show the
    // source-derived width rather than 1920.
    auto panel = makePanel(Size{2560, 1080});
    EXPECT_FALSE(panel->widthField()->isVisible());
    panel->enableCustomResolution();
    ASSERT_TRUE(panel->widthField()->isVisible());
    // The effective width from the source aspect, not the stored width.
    EXPECT_EQ(panel->widthField()->text(), "2560");
    EXPECT_EQ(panel->heightField()->text(), "1080");
    EXPECT_EQ(writes_, 0);  // filling the fields writes nothing
    // Index 3 is the custom option of the resolution row.
    EXPECT_EQ(panel->highlightedResolutionIndex(), 3);
    saveGrab(*panel, "export_settings", "custom");

    std::vector<Size> written;
    int before = writes_;
    // The opening clear is rejected, so only the digit keystrokes write. Each keystroke derives
    // the height from 2560:1080, ending at 1920·1080/2560 = 810.
    type(panel->widthField(), "1920", false);
    EXPECT_EQ(writes_ - before, 4);  // 1, 19, 192, 1920 → 2, 20, 192, 1920
    EXPECT_EQ(settings_.resolution, (Size{1920, 810}));
    EXPECT_EQ(panel->heightField()->text(), "810");
    EXPECT_EQ(panel->widthField()->text(), "1920");
    QTest::keyClick(panel->widthField(), Qt::Key_Return);

    // The height written by the width commit did not run the height commit.
    EXPECT_EQ(settings_.resolution, (Size{1920, 810}));
    // 9000 clamps to 7680, and the height follows as 7680·1080/2560 = 3240.
    type(panel->widthField(), "9000");
    EXPECT_EQ(settings_.resolution, (Size{7680, 3240}));
    EXPECT_EQ(panel->widthField()->text(), "9000");  // kept as typed

    before = writes_;
    // Neither "a", "ab", "abc" nor "0" parses to a positive side, so no keystroke writes.
    type(panel->heightField(), "abc");
    type(panel->heightField(), "0");
    EXPECT_EQ(writes_, before);

    // A preset leaves custom mode.
    panel->selectResolution(ResolutionOption::qhd);
    // selectResolution both writes the preset and hides the custom fields.
    EXPECT_FALSE(panel->isCustomResolution());
    EXPECT_FALSE(panel->widthField()->isVisible());
    EXPECT_EQ(settings_.resolution, (Size{2560, 1440}));
}

// During an edit a field keeps the user's text, except when the other side's limit changed the
// written value; then it shows the written side. In the cases, a typed height of 4320 shows as
// 3456. An odd width that is only raised to even stays shown as typed.
TEST_F(ExportSettingsViewTest, ASideHeldBackByTheOtherSidesLimitShowsWhatIsWritten) {
    struct Case {
        const char* name;
        Size source;
        bool widthField;
        const char* typed;
        Size written;
        const char* widthShown;
        const char* heightShown;
    };
    const Case cases[] = {
        {"21:9 height 4320", Size{2560, 1080}, false, "4320", Size{8192, 3456}, "8192", "3456"},
        {"21:9 height 3500", Size{2560, 1080}, false, "3500", Size{8192, 3456}, "8192", "3456"},
        {"9:16 width 7680", Size{1080, 1920}, true, "7680", Size{4608, 8192}, "4608", "8192"},
        {"21:9 height 3400 fits", Size{2560, 1080}, false, "3400", Size{8060, 3400}, "8060", "3400"},
        {"an odd width is raised but shown as typed", Size{1920, 1080}, true, "1281", Size{1282, 722}, "1281", "722"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from default settings and a fresh panel, so no earlier case leaks
        // state.
        settings_ = OutputSettings{};
        auto panel = makePanel(c.source);
        panel->enableCustomResolution();
        FocusTrackingTextField* field = c.widthField ? panel->widthField() : panel->heightField();
        type(field, QString::fromLatin1(c.typed), false);
        EXPECT_EQ(settings_.resolution, c.written);
        // At once, while the edit goes on, and after it.
        EXPECT_TRUE(field->isEditing());
        EXPECT_EQ(panel->widthField()->text(), c.widthShown);
        EXPECT_EQ(panel->heightField()->text(), c.heightShown);
        if (&c == &cases[0]) saveGrab(*panel, "export_settings", "custom-height-held");
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(panel->widthField()->text(), c.widthShown);
        EXPECT_EQ(panel->heightField()->text(), c.heightShown);
        EXPECT_EQ(settings_.resolution, c.written) << "ending the edit writes nothing else";
    }
}

// Option 2 of the frame-rate row is custom, and its field opens with the stored rate, 60 with
// default settings. Typing 240 writes 120 at once, but the field keeps 240 until Return ends the
// edit and shows the clamped value.
TEST_F(ExportSettingsViewTest, CustomFrameRateClampsAndShowsTheLimitAfterTheEdit) {
    auto panel = makePanel();
    QTest::mouseClick(panel->frameRateRow(), Qt::LeftButton, {},
                      panel->frameRateRow()->optionRect(2).center().toPoint());
    ASSERT_TRUE(panel->isCustomFPS());
    EXPECT_EQ(panel->fpsField()->text(), "60");
    type(panel->fpsField(), "240", false);
    EXPECT_EQ(settings_.fps, 120);
    EXPECT_EQ(panel->fpsField()->text(), "240");  // still the user's edit
    QTest::keyClick(panel->fpsField(), Qt::Key_Return);
    EXPECT_EQ(panel->fpsField()->text(), "120");

    type(panel->fpsField(), "24");
    EXPECT_EQ(settings_.fps, 24);
    // Shown anew with 24 stored: custom mode is off and nothing is highlighted.
    auto fresh = makePanel();
    EXPECT_EQ(fresh->frameRateRow()->selectedIndex(), -1);
    EXPECT_FALSE(fresh->isCustomFPS());
}

// Choosing custom writes the stored rate back through the same clamp as typing, so a stored 240
// becomes 120 at once.
TEST_F(ExportSettingsViewTest, ChoosingCustomFrameRateCommitsTheStoredRate) {
    struct Case {
        const char* name;
        std::int64_t stored;
        std::int64_t written;
        const char* shown;
    };
    const Case cases[] = {
        {"a rate within the limit stays", 24, 24, "24"},
        {"a rate above 120 is clamped", 240, 120, "120"},
    };
    for (const Case& c : cases) {
        settings_ = OutputSettings{};
        settings_.fps = c.stored;
        auto panel = makePanel();
        QTest::mouseClick(panel->frameRateRow(), Qt::LeftButton, {},
                          panel->frameRateRow()->optionRect(2).center().toPoint());
        ASSERT_TRUE(panel->isCustomFPS()) << c.name;
        EXPECT_EQ(settings_.fps, c.written) << c.name;
        EXPECT_EQ(panel->fpsField()->text(), c.shown) << c.name;
    }
}

// setBoundText replaces the text only when no edit is in progress. An edit begins with the first
// keystroke and ends on focus out. boundTextEdited reports the full text after each keystroke.
TEST_F(ExportSettingsViewTest, FieldKeepsTypedTextWhileTheBindingIsRewritten) {
    FocusTrackingTextField field(QStringLiteral("W"));
    int began = 0, ended = 0;
    QStringList edits;
    QObject::connect(&field, &FocusTrackingTextField::editingBegan, [&] { ++began; });
    QObject::connect(&field, &FocusTrackingTextField::editingEnded, [&] { ++ended; });
    QObject::connect(&field, &FocusTrackingTextField::boundTextEdited, [&](const QString& t) { edits << t; });
    field.show();
    field.setBoundText("100");
    EXPECT_EQ(field.text(), "100");
    EXPECT_EQ(began, 0);  // text from the binding is no edit

    field.selectAll();
    QTest::keyClicks(&field, "12");
    EXPECT_EQ(began, 1);
    EXPECT_EQ(edits, (QStringList{"1", "12"}));
    field.setBoundText("720");  // the panel rewrites the binding meanwhile
    EXPECT_EQ(field.text(), "12");

    // Sending FocusOut directly ends the edit without another widget having to take focus.
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(&field, &focusOut);
    EXPECT_EQ(ended, 1);
    field.setBoundText("720");
    EXPECT_EQ(field.text(), "720");

    // Clearing writes an empty text and shows the placeholder.
    field.selectAll();
    // The edit ended on focus out, so this backspace starts a second edit. It reports empty text,
    // and the placeholder given to the constructor is what shows then.
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(edits.back(), "");
    EXPECT_EQ(field.placeholderText(), "W");
    EXPECT_EQ(began, 2);
}

}  // namespace
