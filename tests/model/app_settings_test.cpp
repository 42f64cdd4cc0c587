/*
 * Tests how AppSettings moves to and from JSON. Fixture files must decode into records built in
 * code. The encoder's output is checked against a fixture and against an exact string for the
 * defaults. Saving under a TempHome must write settings.json into its recordings folder. The
 * builders in the anonymous namespace supply each fixture's expected record, and each test reads
 * back what it wrote through loadOrDefaults or readJsonFile.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "model/app_settings.h"
#include "model/file_io.h"

#include "fixture_files.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {

// Sets every field away from its default, so a key the decoder skips or misreads shows up as an
// inequality; EncodesEveryKeyInFieldOrder also compares it with the encoder's output.
AppSettings fullSettings() {
    AppSettings s;
    s.defaultCameraEnabled = true;
    s.defaultAudioEnabled = true;
    s.outputSettings = {{2560, 1440}, 30, true};
    // Brace initialisation fills members by position, so reordering the struct's members would
    // silently move these values into other fields.
    s.cursorSettings = {false, 48,  CursorStyle::system, true, CursorSmoothingPreset::rapid,
                        true,  4.5, KeystrokeSize::large};
    auto& a = s.appearanceSettings;
    a.backgroundStyle = BackgroundStyle::wallpaper;
    a.solidColor = {0.25, 0.5, 0.75, 1};
    a.gradientPresetIndex = 7;
    a.blurRadius = 65;
    a.wallpaperPreset = WallpaperPreset::lavender;
    a.animateBackground = true;
    a.padding = 0.12;
    a.cornerRadius = 24;
    a.shadowEnabled = true;
    a.shadowRadius = 35;
    a.shadowOpacity = 0.8;
    s.cameraSettings = {true, CameraPosition::topLeft, 0.3, 0.05, 0, {0.1, 0.2, 0.3, 0.4}, false, 24};
    s.autoZoomSettings = {0.8, false};
    return s;
}

// Sets only a few fields, so every other field loaded from the minimal fixture must equal its
// AppSettings default.
AppSettings minimalSettings() {
    AppSettings s;
    s.defaultAudioEnabled = true;
    s.outputSettings.resolution = {1280, 720};
    s.appearanceSettings.backgroundStyle = BackgroundStyle::gradient;
    s.appearanceSettings.gradientPresetIndex = 3;
    return s;
}

// Expects out-of-range values such as width 1921, red 1.5, green -0.25 and preset index -3 to come
// back unchanged, so loading keeps them rather than clamping them.
AppSettings legacySettings() {
    AppSettings s;
    s.defaultCameraEnabled = true;
    s.outputSettings = {{1921, 1080}, 24, false};
    s.cursorSettings.cursorSize = 32;
    s.cursorSettings.cursorStyle = CursorStyle::circle;
    s.cursorSettings.keystrokeSize = KeystrokeSize::small;
    s.appearanceSettings.backgroundStyle = BackgroundStyle::solidCustom;
    s.appearanceSettings.solidColor = {1.5, -0.25, 0.5, 1};
    s.appearanceSettings.gradientPresetIndex = -3;
    s.appearanceSettings.wallpaperPreset = WallpaperPreset::ember;
    s.cameraSettings.position = CameraPosition::bottomLeft;
    return s;
}

}  // namespace

// The broken case carries an empty expected record because only its failure to load is checked.
TEST(AppSettings, FixturesDecodeToTheirRecords) {
    struct Case {
        const char* file;
        bool decodes;
        AppSettings expected;
    } cases[] = {
        {"settings_full.json", true, fullSettings()},
        {"settings_minimal.json", true, minimalSettings()},
        {"settings_legacy.json", true, legacySettings()},
        {"settings_broken.json", false, {}},
    };
    for (const Case& c : cases) {
        auto loaded = AppSettings::loadFrom(fixture(c.file));
        // ASSERT ends the whole test at the first fixture whose outcome differs, and error() is
        // read only when loading failed.
        ASSERT_EQ(loaded.ok(), c.decodes) << c.file << ": " << (loaded.ok() ? "" : loaded.error());
        if (c.decodes) {
            EXPECT_EQ(*loaded, c.expected) << c.file;
        }
    }
}

TEST(AppSettings, EncodesEveryKeyInFieldOrder) {
    // The full fixture is what the original encoder wrote: same keys, same order, same values.
    auto file = readJsonFile(fixture("settings_full.json"));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(toJson(fullSettings()), *file);

    // Comparing dumped text pins key order and number format: double fields print with a decimal
    // point, as in 1920.0, while int fields such as fps and gradientPresetIndex do not.
    auto text = dumpJson(toJson(AppSettings{}));
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(
        *text,
        R"({"defaultCameraEnabled":false,"defaultAudioEnabled":false,)"
        R"("outputSettings":{"resolution":[1920.0,1080.0],"fps":60,"autoAspectRatio":false},)"
        R"("cursorSettings":{"showCursor":true,"cursorSize":24.0,"cursorStyle":"Pointer","showClickEffect":false,)"
        R"("smoothingPreset":"Medium","showKeystrokes":false,"keystrokeDisplayDuration":2.5,"keystrokeSize":"M"},)"
        R"("appearanceSettings":{"backgroundStyle":"blur","solidColor":{"red":0.0,"green":0.0,"blue":0.0,"alpha":1.0},)"
        R"("gradientPresetIndex":0,"blurRadius":40.0,"wallpaperPreset":"aurora","animateBackground":false,)"
        R"("padding":0.03,"cornerRadius":13.0,"shadowEnabled":false,"shadowRadius":20.0,"shadowOpacity":0.5},)"
        R"("cameraSettings":{"enabled":false,"position":"Bottom Right","sizeFraction":0.2,"marginFraction":0.03,)"
        R"("borderWidth":3.0,"borderColor":{"red":1.0,"green":1.0,"blue":1.0,"alpha":0.9},"shadowEnabled":true,)"
        R"("cornerRadius":1000.0},"autoZoomSettings":{"aggressiveness":0.5,"useTemporalDiff":true}})");
}

TEST(AppSettings, SaveCreatesTheFolderAndDropsLegacyKeys) {
    TempHome home;
    // The folder must be absent beforehand, so the test shows that save creates it.
    ASSERT_FALSE(fs::exists(home.recordings()));
    auto legacy = AppSettings::loadFrom(fixture("settings_legacy.json"));
    ASSERT_TRUE(legacy.ok());
    legacy->save();

    const fs::path file = home.recordings() / "settings.json";
    EXPECT_EQ(AppSettings::filePath(), file);
    auto written = readJsonFile(file);
    ASSERT_TRUE(written.ok());
    // Saving writes only the record's own fields, so keys read from a legacy file do not survive a
    // save.
    EXPECT_FALSE((*written)["outputSettings"].contains("backgroundType"));
    EXPECT_FALSE(written->contains("exportFolder"));
    // Reloading yields the same record, so dropping those keys loses nothing the record holds.
    EXPECT_EQ(AppSettings::loadOrDefaults(), *legacy);
}

TEST(AppSettings, NonFiniteNumberLeavesTheFileAsItWas) {
    TempHome home;
    AppSettings first = fullSettings();
    first.save();
    AppSettings bad = first;
    // Infinity has no JSON number form, so saveTo reports failure instead of writing.
    bad.cursorSettings.cursorSize = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(bad.saveTo(AppSettings::filePath()).ok());
    bad.save();  // errors are swallowed, the file is untouched
    // The reload still matches the first save, which shows that neither failed save replaced the
    // file.
    EXPECT_EQ(AppSettings::loadOrDefaults(), first);
}
