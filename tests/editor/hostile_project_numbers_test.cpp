// Every number of a project file, and of the settings file a new project takes its
// groups from, set by hand to each extreme a JSON number can hold: the editor opens
// the recording, composes a preview frame, takes an edit, saves a file of finite
// numbers and reads it back as it saved it. The numbers are every number of a
// sample project's JSON, so a field added to the stored records is walked too; the
// field tables say which keys the sample must hold.
#include <QImage>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../export/composition_looks.h"
#include "editor/preview_canvas.h"
#include "editor_test_support.h"
#include "model/app_settings.h"
#include "model/app_settings_fields.h"
#include "model/appearance_settings_fields.h"
#include "model/auto_zoom_settings_fields.h"
#include "model/camera_settings_fields.h"
#include "model/cursor_settings_fields.h"
#include "model/edit_project_fields.h"
#include "model/trim_state_fields.h"
#include "model/zoom_keyframe_fields.h"

namespace editor_test {
namespace {

using composition_looks::cameraFrame;
using composition_looks::testFrame;

constexpr int kVideoWidth = 320;
constexpr int kVideoHeight = 180;
constexpr double kVideoDuration = 10;
// Inside the first keyframe, between its two waypoints and its two curve points,
// with a key cap, a click ripple and the camera bubble on screen.
constexpr double kPreviewTime = 2.5;

// The extremes a hand-edited file can hold: the smallest numbers of both signs, a
// tiny and the largest powers of ten, zeros of both signs and a whole number past
// what a double holds exactly.
struct HostileNumber {
    const char* name;
    Json value;
};
const std::vector<HostileNumber>& hostileNumbers() {
    static const std::vector<HostileNumber> numbers = {
        {"Denormal", 5e-324},     {"NegativeDenormal", -5e-324},
        {"Tiny", 1e-300},         {"Huge", 1e308},
        {"NegativeHuge", -1e308}, {"Zero", 0},
        {"NegativeZero", -0.0},   {"TwoPow53Plus1", std::uint64_t{9007199254740993u}},
    };
    return numbers;
}

ZoomCurvePoint curvePoint(double time, double zoomLevel) {
    ZoomCurvePoint point;
    point.time = time;
    point.zoomLevel = zoomLevel;
    return point;
}

// A project with every stored field in use: two keyframes (the first with a
// waypoint of each form and a curve), every overlay on, a shadowed blur, the
// camera bubble, and a trim with a cut. The editor keeps it as it is: its
// keyframes have curves and everything lies within the video.
EditProject sampleProject(const fs::path& folder) {
    EditProject p;
    p.recordingPath = folder;
    ZoomKeyframe first;
    first.timestamp = 1;
    first.endTime = 4;
    first.rect = Rect(40, 30, 160, 90);
    first.waypoints = {{2, 100, 80}};
    first.zoomCurve = {curvePoint(1.5, 2), curvePoint(3.5, 1.5)};
    first.transitionDuration = 0.5;
    first.easingType = EasingType::easeInOut;
    ZoomKeyframe second;
    second.timestamp = 5;
    second.endTime = 7;
    second.rect = Rect(80, 45, 120, 68);
    second.zoomCurve = {curvePoint(5.5, 2.5), curvePoint(6.5, 2.5)};
    second.transitionDuration = 0.5;
    second.easingType = EasingType::spring;
    p.keyframes = {first, second};
    p.outputSettings.resolution = {640, 360};
    p.outputSettings.fps = 30;
    p.cursorSettings.showCursor = true;
    p.cursorSettings.cursorSize = 32;
    p.cursorSettings.showClickEffect = true;
    p.cursorSettings.showKeystrokes = true;
    p.cursorSettings.keystrokeDisplayDuration = 2.5;
    p.cursorSettings.keystrokeSize = KeystrokeSize::large;
    p.autoZoomSettings.aggressiveness = 0.7;
    p.appearanceSettings.backgroundStyle = BackgroundStyle::blur;
    p.appearanceSettings.solidColor = {0.2, 0.3, 0.4, 1};
    p.appearanceSettings.gradientPresetIndex = 2;
    p.appearanceSettings.shadowEnabled = true;
    p.cameraSettings.enabled = true;
    p.cameraSettings.shadowEnabled = true;
    p.cameraSettings.cornerRadius = 20;
    p.trimState.inPoint = 0.5;
    p.trimState.outPoint = 9.5;
    p.trimState.cutSegments = {TimeRange{Uuid::generate(), 5.2, 5.8}};
    return p;
}

// The legacy waypoint of the sample: a rectangle whose centre is the waypoint's.
const Json& legacyWaypoint() {
    static const Json waypoint = {{"time", 3}, {"rect", Json::array({Json::array({60, 40}), Json::array({120, 70})})}};
    return waypoint;
}

// The sample's project.json: its waypoints in time order, the legacy one last.
Json sampleProjectJson(const fs::path& folder) {
    Json json = toJson(sampleProject(folder));
    json["keyframes"][0]["waypoints"].push_back(legacyWaypoint());
    return json;
}

// A settings file with the sample's groups.
Json sampleSettingsJson() {
    const EditProject p = sampleProject("/");
    AppSettings settings;
    settings.defaultCameraEnabled = true;
    settings.outputSettings = p.outputSettings;
    settings.cursorSettings = p.cursorSettings;
    settings.appearanceSettings = p.appearanceSettings;
    settings.cameraSettings = p.cameraSettings;
    settings.autoZoomSettings = p.autoZoomSettings;
    return toJson(settings);
}

// The JSON pointers of every number in `json`, nested arrays included.
void collectNumbers(const Json& json, const std::string& at, std::vector<std::string>& pointers) {
    if (json.is_number()) {
        pointers.push_back(at);
    } else if (json.is_object()) {
        for (const auto& [key, value] : json.items()) collectNumbers(value, at + "/" + key, pointers);
    } else if (json.is_array()) {
        for (std::size_t i = 0; i < json.size(); ++i) collectNumbers(json[i], at + "/" + std::to_string(i), pointers);
    }
}

std::vector<std::string> numberPointers(const Json& json) {
    std::vector<std::string> pointers;
    collectNumbers(json, "", pointers);
    return pointers;
}

enum class StoredFile { project, settings };

// One number of a stored file: a case of the table, which sets it to each extreme in turn.
struct StoredNumber {
    StoredFile file = StoredFile::project;
    std::string pointer;  // of the number in the file's JSON
};

// How gtest lists a case: the file and the number's place.
void PrintTo(const StoredNumber& n, std::ostream* os) {
    *os << (n.file == StoredFile::project ? "project.json " : "settings.json ") << n.pointer;
}

std::vector<StoredNumber> allStoredNumbers() {
    std::vector<StoredNumber> numbers;
    const std::pair<StoredFile, Json> files[] = {{StoredFile::project, sampleProjectJson("/")},
                                                 {StoredFile::settings, sampleSettingsJson()}};
    for (const auto& [file, json] : files)
        for (const std::string& pointer : numberPointers(json)) numbers.push_back({file, pointer});
    return numbers;
}

std::string caseName(const ::testing::TestParamInfo<StoredNumber>& info) {
    std::string name = info.param.file == StoredFile::project ? "project" : "settings";
    for (char c : info.param.pointer) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// The recording the cases share: its metadata (pointer moves, a click and a key
// press around the preview's time) and a camera file, so the camera bubble shows.
class HostileNumbers : public ::testing::TestWithParam<StoredNumber> {
public:
    static void SetUpTestSuite() {
        qtTestApp();
        home_ = new TempHome;
        folder_ = home_->recordings() / "Recording_2026-01-01_10-00-00";
        fs::create_directories(folder_);
        RecordingMetadata metadata;
        metadata.duration = kVideoDuration;
        metadata.screenWidth = kVideoWidth;
        metadata.screenHeight = kVideoHeight;
        metadata.hasCameraRecording = true;
        metadata.cursorEvents = {event(0.5, 100, 90), event(2.0, 160, 100), composition_looks::key(2.2, "s", 0x100000),
                                 event(2.3, 170, 95, CursorEventType::leftClick), event(2.6, 180, 80)};
        ASSERT_TRUE(saveRecordingMetadata(metadata, folder_).ok());
        writeText(folder_ / "camera.mov", "x");
    }
    static void TearDownTestSuite() {
        delete home_;
        home_ = nullptr;
    }
    void SetUp() override { startOver(); }
    // Each value starts without a project, a settings file or a kept broken project.
    static void startOver() {
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("project.json", 0) == 0) fs::remove(entry.path());
        }
        fs::remove(settingsFile());
    }

    static const fs::path& folder() { return folder_; }
    static fs::path projectFile() { return folder_ / "project.json"; }
    static fs::path settingsFile() { return home_->recordings() / "settings.json"; }

    // Opens the recording with its video loaded and shown at the preview's time.
    struct OpenEditor {
        FakePlayerFactory players;
        std::unique_ptr<EditorViewModel> vm;
    };
    static std::unique_ptr<OpenEditor> openEditor() {
        auto open = std::make_unique<OpenEditor>();
        open->vm = std::make_unique<EditorViewModel>(folder_, open->players.factory());
        open->players.screen()->finishLoading(kVideoDuration, QSize(kVideoWidth, kVideoHeight));
        open->players.screen()->showFrame(testFrame(kVideoWidth, kVideoHeight));
        if (open->players.camera()) open->players.camera()->showFrame(cameraFrame());
        open->vm->seek(kPreviewTime);
        return open;
    }

private:
    static TempHome* home_;
    static fs::path folder_;
};
TempHome* HostileNumbers::home_ = nullptr;
fs::path HostileNumbers::folder_;

// One edit of the group that holds the number, which keeps the number as it is
// (a cut where no other edit fits).
void editNear(EditorViewModel& vm, const std::string& pointer) {
    const auto under = [&](std::string_view group) { return pointer.rfind(group, 0) == 0; };
    const EditProject& p = vm.project();
    if (under("/keyframes") && !p.keyframes.empty()) {
        ZoomKeyframe k = p.keyframes.front();
        k.easingType = k.easingType == EasingType::linear ? EasingType::easeOut : EasingType::linear;
        vm.updateKeyframe(k);
    } else if (under("/outputSettings")) {
        OutputSettings s = p.outputSettings;
        s.autoAspectRatio = !s.autoAspectRatio;
        vm.setOutputSettings(s);
    } else if (under("/cursorSettings")) {
        CursorSettings s = p.cursorSettings;
        s.showClickEffect = !s.showClickEffect;
        vm.setCursorSettings(s);
    } else if (under("/appearanceSettings")) {
        AppearanceSettings s = p.appearanceSettings;
        s.animateBackground = !s.animateBackground;
        vm.setAppearanceSettings(s);
    } else if (under("/cameraSettings")) {
        CameraSettings s = p.cameraSettings;
        s.position = s.position == CameraPosition::topLeft ? CameraPosition::bottomRight : CameraPosition::topLeft;
        vm.setCameraSettings(s);
    } else {
        vm.seek(8.0);
        vm.toggleCutMarking();
        vm.seek(8.5);
        vm.toggleCutMarking();
        vm.seek(kPreviewTime);
    }
}

// The number set to `number` in its file: the editor opens the recording, composes
// a frame, takes an edit and saves; what it saved is finite and opens again as saved.
void openComposeEditSaveAndReopen(const StoredNumber& n, const Json& number) {
    HostileNumbers::startOver();
    Json json = n.file == StoredFile::project ? sampleProjectJson(HostileNumbers::folder()) : sampleSettingsJson();
    json[Json::json_pointer(n.pointer)] = number;
    const fs::path projectFile = HostileNumbers::folder() / "project.json";
    ASSERT_TRUE(writeJsonFile(n.file == StoredFile::project ? projectFile : HostileNumbers::settingsFile(), json).ok());

    Json saved;
    {
        auto open = HostileNumbers::openEditor();
        EditorViewModel& vm = *open->vm;
        PreviewCanvas canvas(&vm);
        canvas.resize(120, 80);
        canvas.composeIfNeeded();
        // An output size of an extreme aspect leaves no canvas to draw on: a blank preview.
        if (n.pointer.rfind("/outputSettings/resolution", 0) != 0) {
            EXPECT_GT(canvas.composeCount(), 0);
        }
        editNear(vm, n.pointer);
        canvas.composeIfNeeded();
        vm.saveProject();
        EXPECT_FALSE(vm.saveProblem()) << vm.saveProblem().value_or("");
        saved = toJson(vm.project());
    }

    auto stored = readJsonFile(projectFile);
    ASSERT_TRUE(stored.ok()) << stored.error();
    EXPECT_TRUE(allNumbersFinite(*stored));
    auto loaded = EditProject::load(HostileNumbers::folder());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(toJson(*loaded), saved);
    auto settings = AppSettings::loadFrom(HostileNumbers::settingsFile());
    ASSERT_TRUE(settings.ok()) << settings.error();

    auto reopened = HostileNumbers::openEditor();
    EXPECT_FALSE(reopened->vm->openingNotice()) << reopened->vm->openingNotice().value_or("");
    EXPECT_EQ(toJson(reopened->vm->project()), saved);
    PreviewCanvas canvas(reopened->vm.get());
    canvas.resize(120, 80);
    canvas.composeIfNeeded();
}

// One case a number, each extreme in turn: a case of its own for each would start
// the test program once a value, ten minutes of a sanitizer build's run.
TEST_P(HostileNumbers, OpenComposeEditSaveAndReopenAtEachExtreme) {
    const StoredNumber& n = GetParam();
    for (const HostileNumber& number : hostileNumbers()) {
        SCOPED_TRACE(std::string(number.name) + " " + number.value.dump());
        openComposeEditSaveAndReopen(n, number.value);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStoredNumber, HostileNumbers, ::testing::ValuesIn(allStoredNumbers()), caseName);

// The walk above covers a field only where the sample holds it: the sample holds
// every key of every stored record, as their field tables name them.
TEST(HostileNumbersSample, HoldsEveryKeyOfEveryStoredRecord) {
    const auto expectKeys = [](const auto& table, const Json& object, const std::string& where) {
        ASSERT_TRUE(object.is_object()) << where;
        table.forEachKey(
            [&](std::string_view key) { EXPECT_TRUE(object.contains(key)) << where << " lacks \"" << key << "\""; });
    };
    const auto expectKeysOf = [](const Json& all, const Json& object, const std::string& where) {
        for (const auto& [key, value] : all.items()) EXPECT_TRUE(object.contains(key)) << where << " lacks " << key;
    };
    const Json project = sampleProjectJson("/");
    expectKeys(kEditProjectFields, project, "project");
    ASSERT_GE(project["keyframes"].size(), 2u);
    bool legacy = false;
    for (const Json& keyframe : project["keyframes"]) {
        expectKeys(kKeyframeFields, keyframe, "keyframe");
        ASSERT_FALSE(keyframe["zoomCurve"].empty());
        for (const Json& point : keyframe["zoomCurve"]) expectKeys(kCurvePointFields, point, "curve point");
        for (const Json& waypoint : keyframe["waypoints"]) {
            if (waypoint.contains("rect") && !waypoint.contains("centerX")) legacy = true;
            else expectKeys(kWaypointFields, waypoint, "waypoint");
        }
    }
    EXPECT_TRUE(legacy) << "a waypoint of the legacy form";
    EXPECT_TRUE(std::any_of(project["keyframes"].begin(), project["keyframes"].end(),
                            [](const Json& k) { return k["waypoints"].size() >= 2; }));
    expectKeys(kTrimFields, project["trimState"], "trim");
    ASSERT_FALSE(project["trimState"]["cutSegments"].empty());
    for (const Json& cut : project["trimState"]["cutSegments"]) expectKeys(kRangeFields, cut, "cut");

    const Json settings = sampleSettingsJson();
    expectKeys(kAppSettingsFields, settings, "settings");
    for (const Json* groups : {&project, &settings}) {
        expectKeys(kCursorSettingsFields, (*groups)["cursorSettings"], "cursor settings");
        expectKeys(kAppearanceSettingsFields, (*groups)["appearanceSettings"], "appearance settings");
        expectKeys(kCameraSettingsFields, (*groups)["cameraSettings"], "camera settings");
        expectKeys(kAutoZoomSettingsFields, (*groups)["autoZoomSettings"], "automatic zoom settings");
        // Every output key and colour component is always written.
        expectKeysOf(toJson(OutputSettings{}), (*groups)["outputSettings"], "output settings");
        expectKeysOf(toJson(CodableColor{}), (*groups)["appearanceSettings"]["solidColor"], "solid colour");
        expectKeysOf(toJson(CodableColor{}), (*groups)["cameraSettings"]["borderColor"], "border colour");
    }
}

using HostileNumbersBaseline = HostileNumbers;

// The sample as the cases' baseline: the editor opens it and saves it without an
// edit as it was stored, the legacy waypoint taking its rectangle's centre.
TEST_F(HostileNumbersBaseline, TheSampleIsSavedAsItWasStored) {
    const Json json = sampleProjectJson(folder());
    ASSERT_TRUE(writeJsonFile(projectFile(), json).ok());
    {
        auto open = openEditor();
        PreviewCanvas canvas(open->vm.get());
        canvas.resize(120, 80);
        canvas.composeIfNeeded();
        open->vm->saveProject();
        EXPECT_FALSE(open->vm->saveProblem()) << open->vm->saveProblem().value_or("");
    }
    Json expected = json;
    expected["keyframes"][0]["waypoints"][1] = {{"time", 3}, {"centerX", 120.0}, {"centerY", 75.0}};
    auto stored = readJsonFile(projectFile());
    ASSERT_TRUE(stored.ok()) << stored.error();
    EXPECT_EQ(*stored, expected);
}

}  // namespace
}  // namespace editor_test
