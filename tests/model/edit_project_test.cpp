/*
 * Tests EditProject's JSON form and its load and save in a recording folder. Three builders give
 * the records the fixtures must decode to: fullProject sets every stored group, minimalProject
 * only the path, and legacyProject holds one keyframe with no end time. The tests decode the
 * fixtures, re-encode the full project against its fixture, break single keys through JSON
 * pointers, and save and reload in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "model/edit_project.h"
#include "model/file_io.h"

#include "fixture_files.h"

namespace fs = std::filesystem;

namespace {

// Dereferences the parse result without checking it, so it may only be given valid UUID literals.
Uuid id(const char* text) { return *Uuid::parse(text); }

// Lists an object's keys in the order it iterates them, so the encode test can check which keys
// toJson writes and in what order.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// The eight keys a stored project holds, in the order toJson writes them; runtime fields such as
// cursorEvents are not among them.
const std::vector<std::string> kStoredKeys{"recordingPath",    "keyframes",          "outputSettings", "cursorSettings",
                                           "autoZoomSettings", "appearanceSettings", "cameraSettings", "trimState"};
// Ends in a slash, and the encoder writes it as a file URL that keeps the slash.
const fs::path kRecording = "/home/user/Documents/Ostraval/Recording_2024-03-05_14-07-09/";

// Must equal project_full.json both ways: decoding the fixture gives this record, and encoding
// this record gives the fixture's JSON.
EditProject fullProject() {
    EditProject p;
    p.recordingPath = kRecording;
    ZoomKeyframe first;
    first.id = id("6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    first.timestamp = 1.5;
    first.endTime = 4.25;
    first.rect = Rect(480, 270, 960, 540);
    first.waypoints = {{2, 900, 500}, {3.5, 1100, 620}};
    first.zoomCurve = {{id("0A1B2C3D-4E5F-4061-8273-948596A7B8C9"), 2.5, 2.5}};
    first.transitionDuration = 0.6;
    first.easingType = EasingType::easeInOut;
    ZoomKeyframe second;
    second.id = id("A0B1C2D3-E4F5-4607-8819-2A3B4C5D6E7F");
    second.timestamp = 8;
    second.endTime = 10;
    second.rect = Rect(0, 0, 640, 360);
    second.transitionDuration = 0.3;
    second.easingType = EasingType::spring;
    p.keyframes = {first, second};
    p.outputSettings = {{3840, 2160}, 30, true};
    // These positional initializers follow the member order of the settings structs, so reordering
    // a struct's members changes what this record holds.
    p.cursorSettings = {true, 36, CursorStyle::circle, true, CursorSmoothingPreset::slow,
                        true, 3,  KeystrokeSize::large};
    p.autoZoomSettings = {0.7, false};
    auto& a = p.appearanceSettings;
    a.backgroundStyle = BackgroundStyle::gradient;
    a.solidColor = {0.2, 0.4, 0.6, 1};
    a.gradientPresetIndex = 5;
    a.blurRadius = 55;
    a.wallpaperPreset = WallpaperPreset::forest;
    a.animateBackground = true;
    a.padding = 0.08;
    a.cornerRadius = 20;
    a.shadowEnabled = true;
    a.shadowRadius = 30;
    a.shadowOpacity = 0.6;
    p.cameraSettings = {true, CameraPosition::topRight, 0.25, 0.04, 2, {0, 0, 0, 1}, false, 16};
    p.trimState.inPoint = 0.5;
    p.trimState.outPoint = 12;
    p.trimState.cutSegments = {{id("11111111-2222-4333-8444-555555555555"), 5, 6.5}};
    return p;
}

EditProject minimalProject() {
    EditProject p;
    p.recordingPath = kRecording;
    return p;
}

EditProject legacyProject() {
    EditProject p;
    p.recordingPath = "/home/user/Documents/Ostraval/Recording 2024/";
    ZoomKeyframe k;
    k.id = id("6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    k.timestamp = 1;
    // kZoomKeyframeNoEnd stands for the end time of a keyframe whose file gives no end.
    k.endTime = kZoomKeyframeNoEnd;
    k.rect = Rect(100, 100, 800, 450);
    k.waypoints = {{2, 400, 350}};  // the centre of the old rectangle
    k.transitionDuration = 0.5;
    k.easingType = EasingType::linear;
    p.keyframes = {k};
    return p;
}

}  // namespace

TEST(EditProject, FixturesDecodeToTheirRecords) {
    struct Case {
        const char* file;
        bool decodes;
        EditProject expected;
    } cases[] = {
        {"project_full.json", true, fullProject()},
        {"project_minimal.json", true, minimalProject()},
        {"project_legacy.json", true, legacyProject()},  // runtime keys in the file are not read
        {"project_broken.json", false, {}},              // no cursorSettings
    };
    for (const Case& c : cases) {
        // decodeJson turns a DecodingError thrown by editProjectFromJson into a failed result,
        // which is what the ok() check reads.
        auto project = decodeJson(fixtureJson(c.file), editProjectFromJson);
        ASSERT_EQ(project.ok(), c.decodes) << c.file << ": " << (project.ok() ? "" : project.error());
        if (c.decodes) {
            EXPECT_EQ(*project, c.expected) << c.file;
        }
    }
}

TEST(EditProject, EncodesTheEightStoredKeysInOrder) {
    // What the original encoder wrote comes back key for key.
    EXPECT_EQ(toJson(fullProject()), fixtureJson("project_full.json"));

    // A minimal file is written back whole, and the runtime fields never appear.
    EditProject p = minimalProject();
    // These runtime fields are filled in so the test can show that toJson leaves them out.
    p.cursorEvents.push_back(CursorEvent{});
    p.cursorImageInfos.push_back(CursorImageInfo{});
    p.videoHeight = 1080;
    p.cameraStartDelay = 0.25;
    Json json = toJson(p);
    EXPECT_EQ(keysOf(json), kStoredKeys);
    EXPECT_EQ(json["recordingPath"], "file:///home/user/Documents/Ostraval/Recording_2024-03-05_14-07-09/");
    // The trim group of an untouched project holds only inPoint and an empty cutSegments list; no
    // outPoint key appears.
    EXPECT_EQ(json["trimState"].dump(), R"({"inPoint":0.0,"cutSegments":[]})");
    // Decoding the written minimal project gives back the minimal project, because the runtime
    // fields set above were never written.
    EXPECT_EQ(editProjectFromJson(json), minimalProject());
}

TEST(EditProject, MalformedDocumentsFailAsAWhole) {
    const Json base = fixtureJson("project_full.json");
    struct Case {
        const char* name;
        const char* pointer;
        Json value;
    } cases[] = {
        {"path that is no URL", "/recordingPath", "Recording_1"},
        {"URL of another scheme", "/recordingPath", "https://example.com/Recording_1/"},
        {"missing keyframes", "/keyframes", nullptr},
        {"bad keyframe", "/keyframes/1/easingType", "Bounce"},
        {"bad curve point id", "/keyframes/0/zoomCurve/0/id", "not-a-uuid"},
        {"fps with a fraction", "/outputSettings/fps", 29.97},
        {"bad optional group", "/appearanceSettings/backgroundStyle", "Blur"},
        {"camera missing a key", "/cameraSettings/cornerRadius", nullptr},
        {"trim in point as text", "/trimState/inPoint", "0"},
    };
    for (const Case& c : cases) {
        Json json = base;
        Json::json_pointer pointer(c.pointer);
        // A null value in a case means the key is removed from its parent object; any other value
        // replaces the key in place.
        if (c.value.is_null()) json[pointer.parent_pointer()].erase(pointer.back());
        else json[pointer] = c.value;
        // Any single bad key, even in an optional group, makes the whole decode fail rather than
        // fall back to a default.
        EXPECT_FALSE(decodeJson(json, editProjectFromJson).ok()) << c.name;
    }
}

TEST(EditProject, LoadAndSaveInTheRecordingFolder) {
    // A generated UUID in the folder name keeps each run's folder unique.
    const fs::path folder = fs::temp_directory_path() / ("ostraval-project-" + Uuid::generate().toString());
    fs::create_directories(folder);

    // A folder with no project.json cannot be loaded.
    EXPECT_FALSE(EditProject::load(folder).ok());  // no project yet

    // A project read from a folder belongs to that folder, whatever path the file names.
    fs::copy_file(fixture("project_full.json"), folder / "project.json");
    auto loaded = EditProject::load(folder);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // recordingPath comes from the folder passed to load, not from the path written inside the
    // fixture.
    EXPECT_EQ(loaded->recordingPath, folder);
    EXPECT_EQ(loaded->filePath(), folder / "project.json");
    EditProject expected = fullProject();
    expected.recordingPath = folder;
    EXPECT_EQ(*loaded, expected);

    loaded->keyframes.pop_back();
    // save writes to filePath(), the project.json inside recordingPath, so the reload reads back
    // the change.
    ASSERT_TRUE(loaded->save().ok());
    auto reloaded = EditProject::load(folder);
    ASSERT_TRUE(reloaded.ok());
    EXPECT_EQ(*reloaded, *loaded);

    // A number that is not finite fails the save and keeps the previous file.
    EditProject bad = *loaded;
    bad.keyframes[0].transitionDuration = std::numeric_limits<double>::quiet_NaN();
    // The NaN transition duration makes the save fail, and the reload below must still find the
    // file from the last good save.
    EXPECT_FALSE(bad.save().ok());
    auto kept = EditProject::load(folder);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(*kept, *loaded);

    fs::remove_all(folder);
}
