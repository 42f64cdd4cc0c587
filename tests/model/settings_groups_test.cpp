#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/appearance_settings.h"
#include "model/auto_zoom_settings.h"
#include "model/camera_settings.h"
#include "model/cursor_settings.h"
#include "model/output_settings.h"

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
        OutputSettings s{c.resolution, 60, c.autoAspectRatio};
        EXPECT_EQ(s.outputWidth(c.sourceWidth, c.sourceHeight), c.expected) << c.name;
    }
}

TEST(OutputSettings, CheckedValuesAreSafeToDivideByAndAllocate) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        OutputSettings settings;
        double sourceWidth, sourceHeight;
        int fps;
        Size size;
    } cases[] = {
        {"defaults", {}, 1920, 1080, 60, {1920, 1080}},
        {"odd stored width made even", {{1921, 1081}, 30, false}, 0, 0, 30, {1922, 1082}},
        {"zero fps and size", {{0, 0}, 0, false}, 0, 0, 1, {2, 2}},
        {"negative fps and size", {{-640, -480}, -5, false}, 0, 0, 1, {2, 2}},
        {"huge values capped", {{1e12, 1e12}, 1000000, false}, 0, 0, 120, {8192, 8192}},
        {"wide source capped", {{1920, 1080}, 60, true}, 100000, 10, 60, {8192, 1080}},
        {"fractional size rounded", {{1279.6, 719.2}, 60, false}, 0, 0, 60, {1280, 720}},
        {"not finite size", {{nan, inf}, 60, false}, 0, 0, 60, {1920, 8192}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.settings.checkedFps(), c.fps) << c.name;
        EXPECT_EQ(c.settings.checkedOutputSize(c.sourceWidth, c.sourceHeight), c.size) << c.name;
    }
}

TEST(SettingsGroups, OptionalAndLegacyKeys) {
    // Output: autoAspectRatio may be missing or null; the legacy backgroundType is read and dropped.
    OutputSettings output = outputSettingsFromJson(
        Json::parse(R"({"resolution":[1280,720],"fps":30,"autoAspectRatio":null,"backgroundType":{"any":"shape"}})"));
    EXPECT_EQ(output, (OutputSettings{{1280, 720}, 30, false}));
    EXPECT_EQ(toJson(output).dump(), R"({"resolution":[1280.0,720.0],"fps":30,"autoAspectRatio":false})");

    // Cursor: every key optional, null counts as absent.
    EXPECT_EQ(cursorSettingsFromJson(Json::object()), CursorSettings{});
    CursorSettings cursor = cursorSettingsFromJson(
        Json::parse(R"({"showCursor":null,"cursorStyle":"Circle","keystrokeSize":"L","unknown":1})"));
    CursorSettings expected;
    expected.cursorStyle = CursorStyle::circle;
    expected.keystrokeSize = KeystrokeSize::large;
    EXPECT_EQ(cursor, expected);
}

TEST(SettingsGroups, MalformedValuesFailTheRecord) {
    const std::string camera =
        R"("enabled":false,"position":"Bottom Right","sizeFraction":0.2,"marginFraction":0.03,"borderWidth":3,)"
        R"("borderColor":{"red":1,"green":1,"blue":1,"alpha":0.9},"shadowEnabled":true)";
    const std::string appearance =
        R"("backgroundStyle":"blur","solidColor":{"red":0,"green":0,"blue":0,"alpha":1},"gradientPresetIndex":0,)"
        R"("blurRadius":40,"wallpaperPreset":"aurora","animateBackground":false,"padding":0.03,"cornerRadius":13,)"
        R"("shadowEnabled":false,"shadowRadius":20)";
    struct Case {
        const char* name;
        void (*decode)(const Json&);
        std::string json;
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

TEST(SettingsGroups, ColourOutsideUnitRangeIsKeptAsStored) {
    CodableColor c = codableColorFromJson(Json::parse(R"({"red":1.5,"green":-0.25,"blue":0.5,"alpha":2})"));
    EXPECT_EQ(c, (CodableColor{1.5, -0.25, 0.5, 2}));
    EXPECT_EQ(c.clamped(), (CodableColor{1, 0, 0.5, 1}));
}

TEST(SettingsGroups, CheckedValuesKeepStoredFieldsAndStayInBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    AppearanceSettings a;
    a.padding = 0.7;
    a.blurRadius = -5;
    a.cornerRadius = 1e9;
    a.shadowRadius = nan;
    a.shadowOpacity = 3;
    EXPECT_EQ(a.padding, 0.7);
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

    AutoZoomSettings zoom{7, true};
    EXPECT_EQ(zoom.checkedAggressiveness(), 1);
}
