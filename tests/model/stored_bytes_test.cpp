// What each stored record writes, byte for byte: the key order, the number forms
// (a double always with its fraction, an integer without), optional keys that are
// written or left out, and keys the record does not hold, which are read past and
// dropped. A document the record wrote reads back and writes the same bytes again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/app_settings.h"
#include "model/edit_project.h"
#include "model/file_io.h"
#include "model/trim_state.h"
#include "model/zoom_keyframe.h"

#include "fixture_files.h"

namespace {

// Rows are compared as whole strings, so key order and number forms both count.
struct Case {
    const char* name;
    std::string stored;   // a document as some writer left it
    std::string written;  // what the record writes after reading it
};

// Reads `text` with `decode` and writes the record back as the stored files are written.
template <typename Decode>
std::string rewritten(const std::string& text, Decode decode) {
    // Each stage returns a value or an error. A failure becomes a parenthesised message in place
    // of the bytes, so EXPECT_EQ shows which stage failed and why.
    auto json = parseJson(text);
    if (!json) return "(not JSON: " + json.error() + ")";
    auto record = decodeJson(*json, decode);
    if (!record) return "(not decoded: " + record.error() + ")";
    auto bytes = dumpJson(toJson(*record));
    return bytes ? *bytes : "(not written: " + bytes.error() + ")";
}

template <typename Decode>
void expectRewrites(const std::vector<Case>& cases, Decode decode) {
    // Each row checks two things: the stored document rewrites to `written`, and `written` read
    // again gives itself, so the written form is a fixed point.
    for (const Case& c : cases) {
        EXPECT_EQ(rewritten(c.stored, decode), c.written) << c.name;
        EXPECT_EQ(rewritten(c.written, decode), c.written) << c.name << " (written again)";
    }
}

// On a read failure the EXPECT marks the test failed and an empty string is returned, which then
// fails the row at the JSON stage instead of stopping the test.
std::string fixtureText(const char* name) {
    auto text = readWholeFile(fixture(name));
    EXPECT_TRUE(text.ok()) << name;
    return text.ok() ? *text : std::string();
}

// These are the bytes a default cursor group writes; rows with the group empty or absent expect
// exactly them.
const std::string kDefaultCursor =
    R"({"showCursor":true,"cursorSize":24.0,"cursorStyle":"Pointer","showClickEffect":false,)"
    R"("smoothingPreset":"Medium","showKeystrokes":false,"keystrokeDisplayDuration":2.5,"keystrokeSize":"M"})";
// Whole-valued doubles such as blurRadius and cornerRadius carry .0, while gradientPresetIndex, an
// integer, does not.
const std::string kDefaultAppearance =
    R"({"backgroundStyle":"blur","solidColor":{"red":0.0,"green":0.0,"blue":0.0,"alpha":1.0},"gradientPresetIndex":0,)"
    R"("blurRadius":40.0,"wallpaperPreset":"aurora","animateBackground":false,"padding":0.03,"cornerRadius":13.0,)"
    R"("shadowEnabled":false,"shadowRadius":20.0,"shadowOpacity":0.5})";
const std::string kDefaultCamera =
    R"({"enabled":false,"position":"Bottom Right","sizeFraction":0.2,"marginFraction":0.03,"borderWidth":3.0,)"
    R"("borderColor":{"red":1.0,"green":1.0,"blue":1.0,"alpha":0.9},"shadowEnabled":true,"cornerRadius":1000.0})";
const std::string kDefaultAutoZoom = R"({"aggressiveness":0.5,"useTemporalDiff":true})";

}  // namespace

// fps is written as an integer even when stored as 24.0, resolution sides keep their fractions,
// keys take the record's order, and an absent autoAspectRatio is written as false.
TEST(StoredBytes, OutputSettings) {
    expectRewrites({{"keys out of order, switch absent", R"({"fps":30,"resolution":[1280,720]})",
                     R"({"resolution":[1280.0,720.0],"fps":30,"autoAspectRatio":false})"},
                    {"whole fps as a float, legacy key dropped",
                     R"({"resolution":[1279.5,719.25],"fps":24.0,"autoAspectRatio":true,"backgroundType":"gradient"})",
                     R"({"resolution":[1279.5,719.25],"fps":24,"autoAspectRatio":true})"}},
                   outputSettingsFromJson);
}

// An empty object writes every cursor key with its default. 1e3 comes back as 1000.0, a null
// showClickEffect as the default false, and trailLength is dropped.
TEST(StoredBytes, CursorSettings) {
    expectRewrites(
        {{"empty object", "{}", kDefaultCursor},
         {"every key, nulls and an unknown key",
          R"({"keystrokeSize":"L","showCursor":false,"cursorSize":1e3,"cursorStyle":"System",)"
          R"("showClickEffect":null,"smoothingPreset":"Rapid","showKeystrokes":true,)"
          R"("keystrokeDisplayDuration":0.1,"trailLength":12})",
          R"({"showCursor":false,"cursorSize":1000.0,"cursorStyle":"System","showClickEffect":false,)"
          R"("smoothingPreset":"Rapid","showKeystrokes":true,"keystrokeDisplayDuration":0.1,"keystrokeSize":"L"})"}},
        cursorSettingsFromJson);
}

// Out-of-range values are written back as read: channels, a negative gradientPresetIndex, padding
// 0.7 and shadowOpacity 2. Bounding happens only in the checked accessors.
TEST(StoredBytes, AppearanceSettings) {
    expectRewrites(
        {{"defaults written by integers", kDefaultAppearance, kDefaultAppearance},
         {"values out of range kept, unknown key dropped",
          R"({"backgroundImage":"file:\/\/\/tmp\/old.png","shadowOpacity":2,"backgroundStyle":"solidCustom",)"
          R"("solidColor":{"alpha":1,"red":1.5,"green":-0.25,"blue":0.5},"gradientPresetIndex":-3,"blurRadius":40,)"
          R"("wallpaperPreset":"ember","animateBackground":true,"padding":0.7,"cornerRadius":13,"shadowEnabled":false,)"
          R"("shadowRadius":20.5})",
          R"({"backgroundStyle":"solidCustom","solidColor":{"red":1.5,"green":-0.25,"blue":0.5,"alpha":1.0},)"
          R"("gradientPresetIndex":-3,"blurRadius":40.0,"wallpaperPreset":"ember","animateBackground":true,)"
          R"("padding":0.7,"cornerRadius":13.0,"shadowEnabled":false,"shadowRadius":20.5,"shadowOpacity":2.0})"}},
        appearanceSettingsFromJson);
}

// The integer borderWidth 0 and cornerRadius 24 gain .0, and the unknown mirror key is dropped.
TEST(StoredBytes, CameraSettings) {
    expectRewrites(
        {{"defaults", kDefaultCamera, kDefaultCamera},
         {"every key set, unknown key dropped",
          R"({"mirror":true,"enabled":true,"position":"Top Left","sizeFraction":0.3,"marginFraction":0.05,)"
          R"("borderWidth":0,"borderColor":{"red":0.1,"green":0.2,"blue":0.3,"alpha":0.4},)"
          R"("shadowEnabled":false,"cornerRadius":24})",
          R"({"enabled":true,"position":"Top Left","sizeFraction":0.3,"marginFraction":0.05,"borderWidth":0.0,)"
          R"("borderColor":{"red":0.1,"green":0.2,"blue":0.3,"alpha":0.4},"shadowEnabled":false,)"
          R"("cornerRadius":24.0})"}},
        cameraSettingsFromJson);
}

// An integer aggressiveness of 1 is written as 1.0, and keys are put back in the record's order.
TEST(StoredBytes, AutoZoomSettings) {
    expectRewrites({{"keys out of order", R"({"useTemporalDiff":false,"aggressiveness":1})",
                     R"({"aggressiveness":1.0,"useTemporalDiff":false})"},
                    {"defaults", kDefaultAutoZoom, kDefaultAutoZoom}},
                   autoZoomSettingsFromJson);
}

// Whole documents come from fixtures. The legacy file keeps its odd 1921 width and out-of-range
// colour as stored, and its null entries come back as defaults.
TEST(StoredBytes, AppSettings) {
    expectRewrites(
        {{"legacy file: nulls read as defaults, old keys dropped", fixtureText("settings_legacy.json"),
          R"({"defaultCameraEnabled":true,"defaultAudioEnabled":false,)"
          R"("outputSettings":{"resolution":[1921.0,1080.0],"fps":24,"autoAspectRatio":false},)"
          R"("cursorSettings":{"showCursor":true,"cursorSize":32.0,"cursorStyle":"Circle","showClickEffect":false,)"
          R"("smoothingPreset":"Medium","showKeystrokes":false,"keystrokeDisplayDuration":2.5,"keystrokeSize":"S"},)"
          R"("appearanceSettings":{"backgroundStyle":"solidCustom","solidColor":{"red":1.5,"green":-0.25,"blue":0.5,)"
          R"("alpha":1.0},"gradientPresetIndex":-3,"blurRadius":40.0,"wallpaperPreset":"ember","animateBackground":false,)"
          R"("padding":0.03,"cornerRadius":13.0,"shadowEnabled":false,"shadowRadius":20.0,"shadowOpacity":0.5},)"
          R"("cameraSettings":{"enabled":false,"position":"Bottom Left","sizeFraction":0.2,"marginFraction":0.03,)"
          R"("borderWidth":3.0,"borderColor":{"red":1.0,"green":1.0,"blue":1.0,"alpha":0.9},"shadowEnabled":true,)"
          R"("cornerRadius":1000.0},"autoZoomSettings":{"aggressiveness":0.5,"useTemporalDiff":true}})"},
         {"minimal file: an empty cursor group written whole", fixtureText("settings_minimal.json"),
          R"({"defaultCameraEnabled":false,"defaultAudioEnabled":true,)"
          R"("outputSettings":{"resolution":[1280.0,720.0],"fps":60,"autoAspectRatio":false},)"
          R"("cursorSettings":)" +
              kDefaultCursor +
              R"(,"appearanceSettings":{"backgroundStyle":"gradient",)"
              R"("solidColor":{"red":0.0,"green":0.0,"blue":0.0,"alpha":1.0},"gradientPresetIndex":3,"blurRadius":40.0,)"
              R"("wallpaperPreset":"aurora","animateBackground":false,"padding":0.03,"cornerRadius":13.0,)"
              R"("shadowEnabled":false,"shadowRadius":20.0,"shadowOpacity":0.5},"cameraSettings":)" +
              kDefaultCamera + R"(,"autoZoomSettings":)" + kDefaultAutoZoom + "}"}},
        appSettingsFromJson);
}

// A null or absent outPoint is left out of the output, a lowercase UUID is written upper case, and
// unknown keys at either level are dropped.
TEST(StoredBytes, TrimState) {
    expectRewrites({{"untrimmed, null out point, unknown key",
                     R"({"inPoint":0,"outPoint":null,"cutSegments":[],"x":1})", R"({"inPoint":0.0,"cutSegments":[]})"},
                    {"keys out of order, lower-case id",
                     R"({"cutSegments":[{"end":6.5,"start":5,"id":"aaaaaaaa-2222-4333-8444-55555555555f","x":1}],)"
                     R"("outPoint":12,"inPoint":0.5})",
                     R"({"inPoint":0.5,"outPoint":12.0,"cutSegments":[{"id":"AAAAAAAA-2222-4333-8444-55555555555F",)"
                     R"("start":5.0,"end":6.5}]})"}},
                   trimStateFromJson);
}

// A missing endTime is written as -1.0, and missing or null lists as []. A legacy waypoint
// rectangle [[200,200],[400,300]] becomes its centre: 200+400/2 = 400 and 200+300/2 = 350. A
// waypoint holding both forms keeps its given centre (1100, 620) and drops the rectangle.
TEST(StoredBytes, ZoomKeyframe) {
    expectRewrites(
        {{"legacy: no end, waypoint by rectangle, no curve",
          R"({"id":"6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","timestamp":1,"rect":[[100,100],[800,450]],)"
          R"("waypoints":[{"time":2,"rect":[[200,200],[400,300]]}],"transitionDuration":0.5,"easingType":"Linear"})",
          R"({"id":"6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","timestamp":1.0,"endTime":-1.0,)"
          R"("rect":[[100.0,100.0],[800.0,450.0]],"waypoints":[{"time":2.0,"centerX":400.0,"centerY":350.0}],)"
          R"("zoomCurve":[],"transitionDuration":0.5,"easingType":"Linear"})"},
         {"every key, out of order, nulls for the lists",
          R"({"easingType":"Ease In-Out","zoomCurve":null,"waypoints":null,"transitionDuration":0.6,)"
          R"("rect":[[480.5,270],[960,540]],"endTime":4.25,"timestamp":1.5,"id":"6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",)"
          R"("extra":[1,2]})",
          R"({"id":"6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","timestamp":1.5,"endTime":4.25,)"
          R"("rect":[[480.5,270.0],[960.0,540.0]],"waypoints":[],"zoomCurve":[],"transitionDuration":0.6,)"
          R"("easingType":"Ease In-Out"})"},
         {"waypoint centre and rectangle, curve point",
          R"({"id":"6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","timestamp":8,"endTime":10,"rect":[[0,0],[640,360]],)"
          R"("waypoints":[{"centerY":620,"centerX":1100,"time":3.5,"rect":[[0,0],[2,2]]}],)"
          R"("zoomCurve":[{"zoomLevel":2.5,"time":2.5,"id":"0A1B2C3D-4E5F-4061-8273-948596A7B8C9","x":0}],)"
          R"("transitionDuration":0.3,"easingType":"Spring"})",
          R"({"id":"6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","timestamp":8.0,"endTime":10.0,)"
          R"("rect":[[0.0,0.0],[640.0,360.0]],"waypoints":[{"time":3.5,"centerX":1100.0,"centerY":620.0}],)"
          R"("zoomCurve":[{"id":"0A1B2C3D-4E5F-4061-8273-948596A7B8C9","time":2.5,"zoomLevel":2.5}],)"
          R"("transitionDuration":0.3,"easingType":"Spring"})"}},
        zoomKeyframeFromJson);
}

// Runtime and old keys in the fixture are dropped, and each absent group is written whole from its
// defaults, so the expected bytes reuse the kDefault constants.
TEST(StoredBytes, EditProject) {
    expectRewrites(
        {{"legacy file: runtime keys and old keys dropped, absent groups written whole",
          fixtureText("project_legacy.json"),
          R"({"recordingPath":"file:///home/user/Documents/Ostraval/Recording%202024/",)"
          R"("keyframes":[{"id":"6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","timestamp":1.0,"endTime":-1.0,)"
          R"("rect":[[100.0,100.0],[800.0,450.0]],"waypoints":[{"time":2.0,"centerX":400.0,"centerY":350.0}],)"
          R"("zoomCurve":[],"transitionDuration":0.5,"easingType":"Linear"}],)"
          R"("outputSettings":{"resolution":[1920.0,1080.0],"fps":60,"autoAspectRatio":false},)"
          R"("cursorSettings":)" +
              kDefaultCursor + R"(,"autoZoomSettings":)" + kDefaultAutoZoom + R"(,"appearanceSettings":)" +
              kDefaultAppearance + R"(,"cameraSettings":)" + kDefaultCamera +
              R"(,"trimState":{"inPoint":0.0,"cutSegments":[]}})"}},
        editProjectFromJson);
}

// Where a path exists, an error begins with the keys and list indices down to the failing value,
// as in cutSegments, then [0], then id. A document that is not an object gives only "expected an
// object".
TEST(StoredBytes, DecodingErrorsNameTheKeyPath) {
    struct ErrorCase {
        const char* name;
        std::string text;
        // Each row binds a decoder into rewritten through a captureless lambda, so all rows share
        // one function-pointer type.
        std::string (*rewrite)(const std::string&);
        std::string error;
    } cases[] = {
        {"required group key missing", R"({"useTemporalDiff":true})",
         [](const std::string& t) { return rewritten(t, autoZoomSettingsFromJson); },
         R"(aggressiveness: missing key "aggressiveness")"},
        {"optional key of the wrong type", R"({"showCursor":"yes"})",
         [](const std::string& t) { return rewritten(t, cursorSettingsFromJson); }, "showCursor: expected a boolean"},
        {"flag given as a number", R"({"resolution":[1,1],"fps":1,"autoAspectRatio":0})",
         [](const std::string& t) { return rewritten(t, outputSettingsFromJson); },
         "autoAspectRatio: expected a boolean"},
        {"group not an object", "[]", [](const std::string& t) { return rewritten(t, cameraSettingsFromJson); },
         "expected an object"},
        {"required list missing", R"({"inPoint":0})",
         [](const std::string& t) { return rewritten(t, trimStateFromJson); }, R"(missing key "cutSegments")"},
        {"list element field", R"({"inPoint":0,"cutSegments":[{"id":"x","start":0,"end":1}]})",
         [](const std::string& t) { return rewritten(t, trimStateFromJson); },
         "cutSegments: [0] id: invalid UUID string"},
        {"keyframe easing",
         R"({"id":"6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","timestamp":1,"rect":[[0,0],[1,1]],)"
         R"("transitionDuration":0,"easingType":"linear"})",
         [](const std::string& t) { return rewritten(t, zoomKeyframeFromJson); },
         R"(easingType: unknown value "linear")"},
    };
    // rewritten wraps a decoding failure as "(not decoded: " plus the message plus ")", so each
    // expected error is wrapped the same way here.
    for (const ErrorCase& c : cases) EXPECT_EQ(c.rewrite(c.text), "(not decoded: " + c.error + ")") << c.name;
}
