/*
 * Checks the settings groups' own rules and their JSON decoding, one table of named cases per
 * rule, so a failed EXPECT points at its row. OutputSettings derives an export size from a stored
 * resolution, an automatic-aspect switch and the source's size, and heldToExport narrows stored
 * values to ones that exportSize accepts. The decoders turn JSON into groups. They either fill
 * absent optional keys with defaults or throw DecodingError, and they keep out-of-range numbers as
 * stored. Values are bounded for use only by the checked accessors, which leave the stored fields
 * alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "model/appearance_settings.h"
#include "model/auto_zoom_settings.h"
#include "model/camera_settings.h"
#include "model/cursor_settings.h"
#include "model/output_settings.h"

// With the switch on, the width is the stored height times the source's aspect, rounded half away
// from zero and then raised to even. So 1366x768 into 1080 gives 1920.9375, which rounds to 1921
// and is raised to 1922. A 1x2 source into 1081 gives 540.5, which rounds to 541 and is raised to
// 542. A zero, negative or NaN source side falls back to the stored width. With the switch off,
// the stored width is returned even when it is odd.
TEST(OutputSettings, OutputWidthRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Size resolution;
        bool autoAspectRatio;
        double sourceWidth, sourceHeight;
        double expected;
    } cases[] = {
        {"16:10 source", {1920, 1080}, true, 1440, 900, 1728},
        {"odd rounding raised", {1920, 1080}, true, 1366, 768, 1922},
        {"16:9 source", {1920, 1080}, true, 2560, 1440, 1920},
        {"square source", {1920, 1080}, true, 1000, 1000, 1080},
        {"tie away from zero then odd", {1920, 1081}, true, 1, 2, 542},
        {"off keeps odd stored width", {1921, 1080}, false, 1440, 900, 1921},
        {"off ignores a bad source", {1921, 1080}, false, 0, 0, 1921},
        {"zero source height", {1920, 1080}, true, 1440, 0, 1920},
        {"negative source width", {1920, 1080}, true, -1440, 900, 1920},
        {"NaN source width", {1920, 1080}, true, nan, 900, 1920},
        {"NaN source height", {1920, 1080}, true, 1440, nan, 1920},
    };
    for (const Case& c : cases) {
        // The braces fill resolution, fps and autoAspectRatio in that order; fps plays no part in
        // the width.
        OutputSettings s{c.resolution, 60, c.autoAspectRatio};
        EXPECT_EQ(s.outputWidth(c.sourceWidth, c.sourceHeight), c.expected) << c.name;
    }
}

// checkedFps holds fps to 1..120, so zero and negatives become 1 and a million becomes 120,
// keeping a divisor that is never zero.
TEST(OutputSettings, CheckedFpsIsSafeToDivideBy) {
    struct Case {
        std::int64_t fps;
        int checked;
    } cases[] = {{60, 60}, {0, 1}, {-5, 1}, {1000000, 120}, {120, 120}};
    for (const Case& c : cases) {
        OutputSettings s;
        // fps is a 64-bit integer, so the million is stored as it is and only the checked value is
        // bounded.
        s.fps = c.fps;
        EXPECT_EQ(s.checkedFps(), c.checked) << c.fps;
    }
}

// The one check of the output size: what the export writes, or none. Every value a
// hand-edited file may hold in either side, with the automatic aspect off and on.
TEST(OutputSettings, ExportSizeIsTheExportsOrNone) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // denorm_min is the smallest positive double, far below a pixel, so it must be refused like
    // the other sub-pixel sizes.
    const double denormal = std::numeric_limits<double>::denorm_min();
    struct Case {
        const char* name;
        Size resolution;
        bool autoAspectRatio;
        double sourceWidth, sourceHeight;
        std::optional<Size> size;
    } cases[] = {
        {"defaults", {1920, 1080}, false, 1920, 1080, Size{1920, 1080}},
        {"smallest", {2, 2}, false, 0, 0, Size{2, 2}},
        {"largest", {8192, 8192}, false, 0, 0, Size{8192, 8192}},
        {"fraction cut to an even pixel", {1920.5, 1080.75}, false, 0, 0, Size{1920, 1080}},
        {"fraction cut to an odd pixel", {1279.6, 720}, false, 0, 0, std::nullopt},
        {"odd width", {1921, 1080}, false, 0, 0, std::nullopt},
        {"odd height", {1920, 1081}, false, 0, 0, std::nullopt},
        {"tiny", {1e-200, 1e-200}, false, 0, 0, std::nullopt},
        {"a thousandth", {0.001, 0.001}, false, 0, 0, std::nullopt},
        {"a half", {0.5, 0.5}, false, 0, 0, std::nullopt},
        {"zero width", {0, 1080}, false, 0, 0, std::nullopt},
        {"negative zero height", {1920, -0.0}, false, 0, 0, std::nullopt},
        {"denormal", {denormal, denormal}, false, 0, 0, std::nullopt},
        {"huge", {1e308, 1e308}, false, 0, 0, std::nullopt},
        {"huge negative", {-1e308, -1e308}, false, 0, 0, std::nullopt},
        {"past the largest", {8194, 1080}, false, 0, 0, std::nullopt},
        {"two to the 53 plus one", {9007199254740993.0, 1080}, false, 0, 0, std::nullopt},
        {"not finite", {nan, inf}, false, 0, 0, std::nullopt},
        {"auto: width from the source", {1440, 1080}, true, 1440, 900, Size{1728, 1080}},
        {"auto: stored width ignored", {0, 1080}, true, 1920, 1080, Size{1920, 1080}},
        {"auto: derived width too large", {1920, 1080}, true, 100000, 10, std::nullopt},
        {"auto: tiny height", {1920, 1e-200}, true, 1920, 1080, std::nullopt},
    };
    // The fraction is cut off before the check, so 1920.5 becomes 1920 and passes, while 1279.6
    // becomes 1279 and fails for being odd. Both sides must then be even and within 2..8192. The
    // literal 9007199254740993.0 cannot be held by a double and becomes 2^53, which is even but
    // over the bound. With the switch on, the width is derived as in OutputWidthRule: 1440x900
    // gives 1728, and 100000x10 gives 10800000, which is too wide.
    for (const Case& c : cases) {
        const OutputSettings s{c.resolution, 60, c.autoAspectRatio};
        EXPECT_EQ(s.exportSize(c.sourceWidth, c.sourceHeight), c.size) << c.name;
    }
}

// Stored settings that pass into a new project: what the export writes stays; a size
// within its bounds is made even; any other size, or a rate it refuses, takes the default.
TEST(OutputSettings, HeldToExportKeepsWhatTheExportWrites) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const OutputSettings defaults;
    struct Case {
        const char* name;
        OutputSettings stored;
        OutputSettings held;
    } cases[] = {
        {"written as it is", {{2560, 1440}, 30, true}, {{2560, 1440}, 30, true}},
        {"odd sides raised", {{1921, 1081}, 60, false}, {{1922, 1082}, 60, false}},
        {"fractions rounded", {{1279.6, 719.2}, 60, false}, {{1280, 720}, 60, false}},
        {"a thousandth", {{0.001, 0.001}, 60, false}, {defaults.resolution, 60, false}},
        {"one side tiny", {{3840, 1e-200}, 24, true}, {defaults.resolution, 24, true}},
        {"zero", {{0, 0}, 60, false}, {defaults.resolution, 60, false}},
        {"huge", {{1e308, 1080}, 60, false}, {defaults.resolution, 60, false}},
        {"not a number", {{nan, 1080}, 60, false}, {defaults.resolution, 60, false}},
        {"no frame rate", {{1920, 1080}, 0, false}, {{1920, 1080}, defaults.fps, false}},
        {"too fast", {{1920, 1080}, 1000, false}, {{1920, 1080}, defaults.fps, false}},
    };
    // Each held value must itself export with a zero source, which sends the automatic width back
    // to the stored one, and a second heldToExport must leave it unchanged.
    for (const Case& c : cases) {
        // In-bounds sides become whole and even: 1921 rises to 1922, and 1279.6 and 719.2 end at
        // 1280 and 720. A side that is out of bounds or NaN replaces the whole resolution with the
        // default while fps and the switch are kept. An fps of 0 or 1000 takes the default rate
        // while the resolution stays.
        const OutputSettings held = c.stored.heldToExport();
        EXPECT_EQ(held, c.held) << c.name;
        EXPECT_TRUE(held.exportSize(0, 0).has_value()) << c.name;
        EXPECT_EQ(held.heldToExport(), held) << c.name;
    }
}

TEST(SettingsGroups, OptionalAndLegacyKeys) {
    // Output: autoAspectRatio may be missing or null; the legacy backgroundType is read and dropped.
    OutputSettings output = outputSettingsFromJson(
        Json::parse(R"({"resolution":[1280,720],"fps":30,"autoAspectRatio":null,"backgroundType":{"any":"shape"}})"));
    // A null autoAspectRatio reads as false and the legacy backgroundType object is read past, so
    // equality covers every field that is kept.
    EXPECT_EQ(output, (OutputSettings{{1280, 720}, 30, false}));
    // Resolution sides are written as doubles with a fraction, fps as an integer, and
    // backgroundType is not written back.
    EXPECT_EQ(toJson(output).dump(), R"({"resolution":[1280.0,720.0],"fps":30,"autoAspectRatio":false})");

    // Cursor: every key optional, null counts as absent.
    EXPECT_EQ(cursorSettingsFromJson(Json::object()), CursorSettings{});
    // The unknown key is skipped and the null showCursor leaves its default; enum strings must
    // match exactly, as "Circle" and "L" do here.
    CursorSettings cursor = cursorSettingsFromJson(
        Json::parse(R"({"showCursor":null,"cursorStyle":"Circle","keystrokeSize":"L","unknown":1})"));
    CursorSettings expected;
    expected.cursorStyle = CursorStyle::circle;
    expected.keystrokeSize = KeystrokeSize::large;
    EXPECT_EQ(cursor, expected);
}

TEST(SettingsGroups, MalformedValuesFailTheRecord) {
    // The fragments carry no braces, so a row can append the last required key, or repeat a key
    // after the valid one with a bad value.
    const std::string camera =
        R"("enabled":false,"position":"Bottom Right","sizeFraction":0.2,"marginFraction":0.03,"borderWidth":3,)"
        R"("borderColor":{"red":1,"green":1,"blue":1,"alpha":0.9},"shadowEnabled":true)";
    const std::string appearance =
        R"("backgroundStyle":"blur","solidColor":{"red":0,"green":0,"blue":0,"alpha":1},"gradientPresetIndex":0,)"
        R"("blurRadius":40,"wallpaperPreset":"aurora","animateBackground":false,"padding":0.03,"cornerRadius":13,)"
        R"("shadowEnabled":false,"shadowRadius":20)";
    // Each row pairs a decoder, wrapped in a captureless lambda so that it fits a plain function
    // pointer, with a document that must decode or throw DecodingError. Unlike cursor keys, camera
    // and appearance keys are required: the shared fragments lack cornerRadius and shadowOpacity,
    // so only the rows that append them decode.
    struct Case {
        const char* name;
        void (*decode)(const Json&);
        std::string json;
        // A whole fps written as 30.0 decodes while 29.97 fails. A null cornerRadius fails like a
        // missing one, because the camera key is required.
        bool decodes;
    } cases[] = {
        {"cursor style lower case", [](const Json& j) { cursorSettingsFromJson(j); }, R"({"cursorStyle":"pointer"})",
         false},
        {"cursor size as text", [](const Json& j) { cursorSettingsFromJson(j); }, R"({"cursorSize":"24"})", false},
        {"cursor flag as 1", [](const Json& j) { cursorSettingsFromJson(j); }, R"({"showCursor":1})", false},
        {"cursor not an object", [](const Json& j) { cursorSettingsFromJson(j); }, R"([])", false},
        {"output without fps", [](const Json& j) { outputSettingsFromJson(j); }, R"({"resolution":[1920,1080]})",
         false},
        {"output fractional fps", [](const Json& j) { outputSettingsFromJson(j); },
         R"({"resolution":[1920,1080],"fps":29.97})", false},
        {"output whole fps as float", [](const Json& j) { outputSettingsFromJson(j); },
         R"({"resolution":[1920,1080],"fps":30.0})", true},
        {"output size of three", [](const Json& j) { outputSettingsFromJson(j); }, R"({"resolution":[1,2,3],"fps":30})",
         false},
        {"camera complete", [](const Json& j) { cameraSettingsFromJson(j); }, "{" + camera + R"(,"cornerRadius":1000})",
         true},
        {"camera without cornerRadius", [](const Json& j) { cameraSettingsFromJson(j); }, "{" + camera + "}", false},
        {"camera null cornerRadius", [](const Json& j) { cameraSettingsFromJson(j); },
         "{" + camera + R"(,"cornerRadius":null})", false},
        {"camera unknown position", [](const Json& j) { cameraSettingsFromJson(j); },
         "{" + camera + R"(,"cornerRadius":1,"position":"Middle"})", false},
        {"appearance complete", [](const Json& j) { appearanceSettingsFromJson(j); },
         "{" + appearance + R"(,"shadowOpacity":0.5})", true},
        {"appearance without shadowOpacity", [](const Json& j) { appearanceSettingsFromJson(j); },
         "{" + appearance + "}", false},
        {"appearance capitalised style", [](const Json& j) { appearanceSettingsFromJson(j); },
         "{" + appearance + R"(,"shadowOpacity":0.5,"backgroundStyle":"Blur"})", false},
        {"appearance fractional index", [](const Json& j) { appearanceSettingsFromJson(j); },
         "{" + appearance + R"(,"shadowOpacity":0.5,"gradientPresetIndex":1.5})", false},
        {"colour missing alpha", [](const Json& j) { codableColorFromJson(j); }, R"({"red":1,"green":1,"blue":1})",
         false},
        {"auto zoom without switch", [](const Json& j) { autoZoomSettingsFromJson(j); }, R"({"aggressiveness":0.5})",
         false},
    };
    for (const Case& c : cases) {
        Json json = Json::parse(c.json);
        if (c.decodes) {
            EXPECT_NO_THROW(c.decode(json)) << c.name;
        } else {
            EXPECT_THROW(c.decode(json), DecodingError) << c.name;
        }
    }
}

// Decoding keeps out-of-range channels as stored; only clamped() brings each channel into 0..1.
TEST(SettingsGroups, ColourOutsideUnitRangeIsKeptAsStored) {
    CodableColor c = codableColorFromJson(Json::parse(R"({"red":1.5,"green":-0.25,"blue":0.5,"alpha":2})"));
    EXPECT_EQ(c, (CodableColor{1.5, -0.25, 0.5, 2}));
    EXPECT_EQ(c.clamped(), (CodableColor{1, 0, 0.5, 1}));
}

// The stored fields keep what was set. Each checked accessor bounds its own value, and a NaN gives
// the field's default (20 for shadowRadius, 3 for borderWidth) rather than a bound.
TEST(SettingsGroups, CheckedValuesKeepStoredFieldsAndStayInBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    AppearanceSettings a;
    a.padding = 0.7;
    a.blurRadius = -5;
    a.cornerRadius = 1e9;
    a.shadowRadius = nan;
    a.shadowOpacity = 3;
    EXPECT_EQ(a.padding, 0.7);
    // For padding 0.7, the test only requires a result under 0.5, not a stated bound.
    EXPECT_LT(a.checkedPadding(), 0.5);
    EXPECT_EQ(a.checkedBlurRadius(), 0);
    EXPECT_EQ(a.checkedCornerRadius(), AppearanceSettings::kMaxRadius);
    EXPECT_EQ(a.checkedShadowRadius(), 20);
    EXPECT_EQ(a.checkedShadowOpacity(), 1);
    a.padding = -1;
    EXPECT_EQ(a.checkedPadding(), 0);
    EXPECT_EQ(AppearanceSettings{}.checkedPadding(), 0.03);

    CameraSettings cam;
    EXPECT_EQ(cam.checkedCornerRadius(), 1000);  // the default circle survives the bound
    cam.sizeFraction = 4;
    cam.marginFraction = -1;
    cam.borderWidth = nan;
    EXPECT_EQ(cam.checkedSizeFraction(), 1);
    EXPECT_EQ(cam.checkedMarginFraction(), 0);
    EXPECT_EQ(cam.checkedBorderWidth(), 3);

    CursorSettings cursor;
    cursor.cursorSize = -24;
    cursor.keystrokeDisplayDuration = 1e300;
    EXPECT_EQ(cursor.checkedCursorSize(), 0);
    EXPECT_EQ(cursor.checkedKeystrokeDisplayDuration(), CursorSettings::kMaxKeystrokeDisplayDuration);

    // An aggressiveness of 7 is held to 1.
    AutoZoomSettings zoom{7, true};
    EXPECT_EQ(zoom.checkedAggressiveness(), 1);
}
