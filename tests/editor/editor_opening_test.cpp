// Opening a recording folder: which project, settings, camera state and cursor
// images the editor starts with, the autosave after opening, and the flush of a
// pending autosave when the editor goes away.
#include <QDateTime>
#include <QImage>
#include <QSignalSpy>
#include <cmath>

#include "../model/named_temporary_child.h"
#include "editor_test_support.h"

namespace editor_test {
namespace {

// Adds nothing to EditorTest; the tests below use its folder_, vm_, open(), openLoaded() and the
// screen() and camera() players under this group's name.
class EditorOpening : public EditorTest {};

// Sets one field in each of the output, cursor, appearance and auto-zoom groups, so a test can
// tell whether a group came from settings.json or from the built-in defaults.
AppSettings customSettings() {
    AppSettings settings;
    settings.outputSettings.fps = 30;
    settings.cursorSettings.cursorSize = 40;
    settings.appearanceSettings.padding = 0.1;
    settings.autoZoomSettings.aggressiveness = 0.9;
    return settings;
}

// With neither project.json nor settings.json in the folder, the project starts from
// default-constructed groups and points at the opened folder.
TEST_F(EditorOpening, EmptyFolderOpensANewProjectWithTheBuiltInSettings) {
    EditorViewModel& vm = open();
    EXPECT_EQ(vm.project().recordingPath, folder_);
    EXPECT_TRUE(vm.project().keyframes.empty());
    EXPECT_EQ(vm.project().outputSettings, OutputSettings{});
    EXPECT_EQ(vm.project().appearanceSettings, AppearanceSettings{});
    EXPECT_FALSE(vm.project().cameraSettings.enabled);
    EXPECT_FALSE(vm.hasCameraPlayer());
    // With no camera player there is nothing to wait for, so the camera counts as ready.
    EXPECT_TRUE(vm.isCameraReady());
    // Until the screen video reports its load, the size is the 1920x1080 placeholder and the
    // duration is 0.
    EXPECT_EQ(vm.videoSize(), (Size{1920, 1080}));
    EXPECT_EQ(vm.duration(), 0);
    EXPECT_EQ(vm.canvasMode(), CanvasMode::preview);
    // The screen player is opened on video.mov even though this folder holds no such file, and it
    // is the player that carries the sound.
    EXPECT_EQ(screen()->openedPath, folder_ / "video.mov");
    EXPECT_TRUE(screen()->options().playsAudio);
}

TEST_F(EditorOpening, NewProjectTakesTheGroupsOfSettingsJson) {
    // Written before open() so that the new project is built from this file and not from the
    // defaults.
    ASSERT_TRUE(customSettings().saveTo(settingsFile()).ok());
    EditorViewModel& vm = open();
    const AppSettings s = customSettings();
    EXPECT_EQ(vm.project().outputSettings, s.outputSettings);
    EXPECT_EQ(vm.project().cursorSettings, s.cursorSettings);
    EXPECT_EQ(vm.project().appearanceSettings, s.appearanceSettings);
    EXPECT_EQ(vm.project().autoZoomSettings, s.autoZoomSettings);
    // The view model's own run settings always start at 0.5 / on.
    EXPECT_EQ(vm.autoZoomSettings(), AutoZoomSettings{});
}

TEST_F(EditorOpening, SettingsJsonLackingAKeyGivesTheBuiltInSettingsForEveryGroup) {
    Json json = toJson(customSettings());
    // One missing key in the appearance group makes the whole file unreadable, so even the
    // untouched output and cursor groups below fall back to their defaults.
    json["appearanceSettings"].erase("blurRadius");
    ASSERT_TRUE(writeJsonFile(settingsFile(), json).ok());
    EditorViewModel& vm = open();
    EXPECT_EQ(vm.project().outputSettings, OutputSettings{});
    EXPECT_EQ(vm.project().cursorSettings, CursorSettings{});
}

TEST_F(EditorOpening, StoredProjectOfARenamedFolderIsUsedWithTheOpenedFolderAsItsPath) {
    EditProject project;
    project.recordingPath = "/somewhere/else";
    ZoomKeyframe keyframe;
    keyframe.timestamp = 1;
    keyframe.endTime = 3;
    keyframe.rect = Rect(0, 0, 1920, 1080);
    project.keyframes = {keyframe};
    project.autoZoomSettings.aggressiveness = 0.9;
    writeProject(project);
    EditorViewModel& vm = open();
    // The stored path is replaced by the folder actually opened; the keyframes and project
    // settings are kept.
    EXPECT_EQ(vm.project().recordingPath, folder_);
    ASSERT_EQ(vm.project().keyframes.size(), 1u);
    EXPECT_EQ(vm.project().autoZoomSettings.aggressiveness, 0.9);
    EXPECT_EQ(vm.autoZoomSettings().aggressiveness, 0.5);
}

TEST_F(EditorOpening, CorruptProjectIsKeptAsideWithItsTimeAndANewProjectOpens) {
    // A JSON text cut off after its first key, which cannot be parsed.
    writeText(projectFile(), "{\"recordingPath\": ");
    EditorViewModel& vm = open();
    EXPECT_TRUE(vm.project().keyframes.empty());
    const auto broken = brokenFiles(folder_);
    ASSERT_EQ(broken.size(), 1u);
    // project.json.broken-yyyy-MM-dd_HH-mm-ss
    const QString stamp = QString::fromStdString(broken[0].substr(std::string("project.json.broken-").size()));
    EXPECT_TRUE(QDateTime::fromString(stamp, "yyyy-MM-dd_HH-mm-ss").isValid()) << broken[0];
    // The kept file holds the unreadable text byte for byte.
    EXPECT_EQ(readText(folder_ / broken[0]), "{\"recordingPath\": ");
}

// Each file that cannot be read, through opening: what the editor keeps, and the
// notice it gives (a line for project.json, then one for metadata.json).
TEST_F(EditorOpening, UnreadableFilesAreSaidInTheNoticeWithWhatIsKept) {
    EditProject stored;
    // One keyframe marks the stored project: a row that keeps it ends with one keyframe, a row
    // that replaces it ends with none.
    stored.keyframes.push_back(ZoomKeyframe{});
    writeProject(stored);
    // The text as written, so that every row starts from the same intact project.json.
    const std::string project = readText(projectFile());
    RecordingMetadata metadata;
    metadata.screenWidth = 1440;
    metadata.screenHeight = 900;
    // Four events at 0.5, 1.25, 2.5 and 3.0 s. A cut inside the third leaves exactly two whole
    // events, and the last whole one, at 1.25, is the time the notice names.
    for (double time : {0.5, 1.25, 2.5, 3.0}) {
        CursorEvent event;
        event.timestamp = time;
        metadata.cursorEvents.push_back(event);
    }
    // The second event is a key press labelled "x", so the UTF-8 row has a key label to damage.
    metadata.cursorEvents[1].eventType = CursorEventType::keyDown;
    metadata.cursorEvents[1].keyCharacter = "x";
    writeMetadata(metadata);
    const std::string events = readText(folder_ / "metadata.json");

    // `text` with its first `from` and what follows up to `until` replaced by `to`.
    auto replaced = [](std::string text, const std::string& from, const std::string& until, const std::string& to) {
        // Replaces the span from the first `from` through the first `until` after it. With
        // `"cursorStyle":"` and a closing quote, it replaces `"cursorStyle":"<value>"` as a whole.
        const std::size_t start = text.find(from);
        const std::size_t end = text.find(until, start + from.size());
        EXPECT_NE(end, std::string::npos) << from;
        // If `until` is missing, the EXPECT_NE above has already failed and the text is returned
        // unchanged.
        if (end != std::string::npos) text.replace(start, end + until.size() - start, to);
        return text;
    };
    // Returns a writer instead of writing at once, so the damage happens only when the row runs,
    // after the folder has been rebuilt.
    auto writeProjectText = [this](std::string text) { return [this, text] { writeText(projectFile(), text); }; };
    auto writeMetadataText = [this](std::string text) {
        return [this, text] { writeText(folder_ / "metadata.json", text); };
    };
    Json withoutPath = Json::parse(project);
    withoutPath.erase("recordingPath");
    // The notices are built from these pieces, so that each row names only what it changes: the
    // cause after the file name.
    const std::string unreadable = "This project could not be read: project.json ";
    const std::string newOne =
        ". The editor opened a new one in its place. The original is kept in the recording's "
        "folder as \"<kept>\".";
    const std::string noEvents = "The pointer, clicks and keys of this recording could not be read: metadata.json ";
    const std::string shownWithout = ". The editor and the export show the recording without them.";
    const std::string oneShape =
        "This recording's metadata.json holds 1 pointer shape that could not be read. The editor and the export draw "
        "the pointer as an arrow where that shape was in use.";
    struct Row {
        const char* name;
        std::function<void()> damage;
        std::vector<std::string> notice;  // its lines; <kept> stands for the kept project's name
        std::size_t events;
    };
    // Project rows leave metadata.json intact, so all four events stay. Metadata rows keep every
    // event the file holds before its damage. A row with an empty notice expects no notice and the
    // stored project kept.
    const Row rows[] = {
        {"a project that names no such cursor style",
         writeProjectText(replaced(project, R"("cursorStyle":")", "\"", R"("cursorStyle":"Nope")")),
         {unreadable + "holds a value the editor cannot read (cursorSettings: cursorStyle: unknown value \"Nope\")" +
          newOne},
         4},
        {"a project cut short",
         writeProjectText(project.substr(0, project.size() / 2)),
         {unreadable + "is cut short" + newOne},
         4},
        {"a project nested too deep",
         writeProjectText(R"({"recordingPath":)" + std::string(100, '[')),
         {unreadable + "nests deeper than 64 levels" + newOne},
         4},
        {"a project without its recording path",
         writeProjectText(withoutPath.dump()),
         {unreadable + "holds a value the editor cannot read (recordingPath: missing key \"recordingPath\")" + newOne},
         4},
        {"an empty project", writeProjectText(""), {unreadable + "is empty" + newOne}, 4},
        {"a project that is no JSON", writeProjectText("project"), {unreadable + "is not valid JSON" + newOne}, 4},
        {"metadata cut inside its third event",
         writeMetadataText(events.substr(0, events.find(R"({"timestamp":2.5)") + 10)),
         {"The pointer, clicks and keys of this recording after 0:01.25 could not be read: metadata.json is cut "
          "short there. The editor and the export show the recording without them from there."},
         2},
        {"metadata cut after its events",
         writeMetadataText(events.substr(0, events.find("hasCameraRecording"))),
         {"This recording's metadata.json is cut short after its pointer, clicks and keys: what followed them could "
          "not be read. The editor and the export draw the pointer as an arrow where its shape is missing."},
         4},
        {"metadata cut before its events",
         writeMetadataText(events.substr(0, events.find("cursorEvents"))),
         {noEvents + "is cut short" + shownWithout},
         0},
        {"empty metadata", writeMetadataText(""), {noEvents + "is empty" + shownWithout}, 0},
        {"metadata that is no JSON", writeMetadataText("metadata"), {noEvents + "is not valid JSON" + shownWithout}, 0},
        {"metadata that is a folder",
         [this] {
             // The file is removed first so that a folder can take its name and the read meets a
             // directory.
             fs::remove(folder_ / "metadata.json");
             fs::create_directory(folder_ / "metadata.json");
         },
         {noEvents + "is not a regular file (it is a folder)" + shownWithout},
         0},
        {"a cursor image description whose hotspotX is a text",
         writeMetadataText(replaced(events, R"("cursorImageInfos":[)", "]",
                                    R"("cursorImageInfos":[{"hotspotX":"1","hotspotY":0,"width":8,"height":8}])")),
         {oneShape},
         4},
        {"a cursor image description without its height",
         writeMetadataText(replaced(events, R"("cursorImageInfos":[)", "]",
                                    R"("cursorImageInfos":[{"hotspotX":1,"hotspotY":0,"width":8}])")),
         {oneShape},
         4},
        {"two cursor image descriptions that are no objects",
         writeMetadataText(replaced(events, R"("cursorImageInfos":[)", "]",
                                    R"("cursorImageInfos":[5,{"hotspotX":1,"hotspotY":0,"width":8,"height":8},null])")),
         {"This recording's metadata.json holds 2 pointer shapes that could not be read. The editor and the export "
          "draw the pointer as an arrow where those shapes were in use."},
         4},
        {"a key label with a byte that is not UTF-8",
         writeMetadataText(replaced(events, R"("keyCharacter":"x)", "\"", "\"keyCharacter\":\"\xFF\"")),
         {},
         4},
        {"both files empty",
         [&] {
             // The trailing () runs each writer at once, because the helpers only return a writer.
             writeProjectText("")();
             writeMetadataText("")();
         },
         {unreadable + "is empty" + newOne, noEvents + "is empty" + shownWithout},
         0},
        {"no metadata at all", [this] { fs::remove(folder_ / "metadata.json"); }, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row's editor goes before the folder is removed, so any save it flushes on
        // teardown lands in the folder about to go and not over this row's fresh files.
        vm_.reset();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        writeText(projectFile(), project);
        writeText(folder_ / "metadata.json", events);
        row.damage();
        // Read after the damage. For project rows this is the damaged text the kept file must
        // match; for metadata rows it is the intact project.
        const std::string damaged = readText(projectFile());

        EditorViewModel& vm = open();
        std::string notice;
        // The expected notice is the row's lines joined by newlines, with no newline before the
        // first.
        for (const std::string& line : row.notice) notice += (notice.empty() ? "" : "\n") + line;
        const auto broken = brokenFiles(folder_);
        if (notice.find("<kept>") != std::string::npos) {
            ASSERT_EQ(broken.size(), 1u);
            // 6 is the length of "<kept>". It is replaced by the real name of the kept file, which
            // carries a time stamp the table cannot know.
            notice.replace(notice.find("<kept>"), 6, broken[0]);
            EXPECT_EQ(readText(folder_ / broken[0]), damaged) << "kept as it was";
            // Only a project that could not be read is replaced by a new one without keyframes.
            EXPECT_TRUE(vm.project().keyframes.empty());
        } else {
            EXPECT_TRUE(broken.empty());
            EXPECT_EQ(vm.project().keyframes.size(), 1u);
        }
        // value_or("(none)") lets a missing notice compare equal to an empty expectation and still
        // print readably on failure.
        EXPECT_EQ(vm.openingNotice().value_or("(none)"), notice.empty() ? "(none)" : notice);
        EXPECT_EQ(vm.project().cursorEvents.size(), row.events);
        // Damaged input on opening is reported through the notice, never as a problem with saving.
        EXPECT_FALSE(vm.saveProblem().has_value());
    }
}

// The DISABLED_ prefix keeps gtest from running this in a normal run; it runs only by name with
// disabled tests allowed.
TEST(NamedTemporaryChild, DISABLED_HoldsUntilKilled) { holdNamedTemporaryUntilKilled(); }

// Where the file system makes no files without a name, a save killed before its
// rename leaves its hidden temporary in the folder: opening the folder takes those
// of the project and the metadata away once they have lain unwritten for a while,
// but not one that a live save holds, one written just now, nor anything else.
TEST_F(EditorOpening, OpeningRemovesWhatKilledSavesLeftInTheFolder) {
    EditProject stored;
    stored.keyframes.push_back(ZoomKeyframe{});
    writeProject(stored);
    NamedTemporaryChild projectSave, metadataSave, recentSave, liveSave;
    // start() returns the hidden temporary's name in the folder; these two saves are killed and
    // aged, so opening should remove them.
    const std::string killed[] = {projectSave.start(projectFile()), metadataSave.start(folder_ / "metadata.json")};
    // Killed as well but never aged, so it counts as written just now and must stay.
    const std::string recent = recentSave.start(projectFile());
    projectSave.kill();
    metadataSave.kill();
    recentSave.kill();
    // Started after the kills and left running, so its temporary is held by a live save and must
    // stay even when aged.
    const std::string held = liveSave.start(projectFile());
    // Hidden names that are not temporaries of a save of the project or the metadata; both must
    // survive opening although they are aged.
    writeText(folder_ / ".video.mov.Ab3xYz", "not a save's");
    writeText(folder_ / ".project.json.Ab3xYz", "an earlier version's, or not a save's");
    // Each file that should be judged by age alone is first checked to exist and then set to an
    // old write time.
    for (const std::string& name :
         {killed[0], killed[1], held, std::string(".video.mov.Ab3xYz"), std::string(".project.json.Ab3xYz")}) {
        ASSERT_TRUE(fs::exists(folder_ / name)) << name;
        setWrittenAgo(folder_ / name);
    }

    EditorViewModel& vm = open();
    EXPECT_EQ(vm.project().keyframes.size(), 1u) << "the project as it was saved";
    std::vector<std::string> hidden;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        const std::string name = entry.path().filename().string();
        // Only names starting with '.' are collected, so the visible project and metadata files do
        // not enter the comparison.
        if (name.front() == '.') hidden.push_back(name);
    }
    std::sort(hidden.begin(), hidden.end());
    // Both lists are sorted because directory_iterator gives no fixed order.
    std::vector<std::string> expected = {held, recent, ".video.mov.Ab3xYz", ".project.json.Ab3xYz"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hidden, expected);
}

TEST_F(EditorOpening, CameraMovieSwitchesTheBubbleOnForANewProject) {
    // An empty camera.mov is enough: the player is made and opened from the file's presence alone.
    writeText(folder_ / "camera.mov", "");
    EditorViewModel& vm = open();
    EXPECT_TRUE(vm.hasCameraPlayer());
    EXPECT_TRUE(vm.project().cameraSettings.enabled);
    EXPECT_EQ(camera()->openedPath, folder_ / "camera.mov");
    // The camera player is opened without sound; the screen player carries it.
    EXPECT_FALSE(camera()->options().playsAudio);
    // No metadata means no start delay, so the camera is ready at once.
    EXPECT_TRUE(vm.isCameraReady());
}

TEST_F(EditorOpening, CameraMovieLeavesTheBubbleOffWhereTheStoredProjectSwitchedItOff) {
    writeText(folder_ / "camera.mov", "");
    EditProject project;
    project.cameraSettings.enabled = false;
    writeProject(project);
    EditorViewModel& vm = open();
    // The player is still made; only the stored switch decides whether the bubble shows.
    EXPECT_TRUE(vm.hasCameraPlayer());
    EXPECT_FALSE(vm.project().cameraSettings.enabled);
}

TEST_F(EditorOpening, CameraMovieSwitchesTheBubbleOnWhereTheStoredProjectHasNoCameraSettings) {
    writeText(folder_ / "camera.mov", "");
    EditProject project;
    // The path is set so that the file lacks nothing but the camera group.
    project.recordingPath = folder_;
    Json json = toJson(project);
    json.erase("cameraSettings");
    ASSERT_TRUE(writeJsonFile(projectFile(), json).ok());
    EditorViewModel& vm = open();
    // A stored project without the camera group is treated like a new one for the bubble, which is
    // switched on because camera.mov exists.
    EXPECT_TRUE(vm.project().cameraSettings.enabled);
}

TEST_F(EditorOpening, MissingCursorImageLeavesTheOthersTheirNumbers) {
    RecordingMetadata metadata;
    metadata.screenWidth = 1440;
    metadata.screenHeight = 900;
    // Four descriptions, while the loop below writes images only for 0, 2 and 3, so slot 1 has no
    // file.
    metadata.cursorImageInfos.resize(4, CursorImageInfo{0, 0, 8, 8});
    CursorEvent click;
    click.timestamp = 0.5;
    click.eventType = CursorEventType::leftClick;
    metadata.cursorEvents = {click};
    writeMetadata(metadata);
    for (int i : {0, 2, 3}) {
        QImage image(8, 8, QImage::Format_ARGB32);
        // Red of i*60 gives 0, 120 and 180, so each image shows which index it was written for.
        image.fill(QColor(i * 60, 0, 0));
        ASSERT_TRUE(image.save(QString::fromStdString((folder_ / cursorImageFileName(i)).string())));
    }
    EditorViewModel& vm = open();
    const auto& images = vm.project().cursorImages;
    ASSERT_EQ(images.size(), 4u);
    EXPECT_TRUE(images[0] && images[2] && images[3]);
    EXPECT_FALSE(images[1]);
    // The image for index 2 is found at index 2: the missing slot does not shift the others down.
    EXPECT_EQ(images[2]->pixelColor(0, 0).red(), 120);
    // The project's video height comes from the metadata's screen height.
    EXPECT_EQ(vm.project().videoHeight, 900);
    EXPECT_EQ(vm.project().cursorEvents.size(), 1u);
}

TEST_F(EditorOpening, NoMetadataMeansNoEventsNoHeightAndNoCameraDelay) {
    writeText(folder_ / "camera.mov", "");
    EditorViewModel& vm = open();
    EXPECT_TRUE(vm.project().cursorEvents.empty());
    EXPECT_EQ(vm.project().videoHeight, 0);
    EXPECT_EQ(vm.project().cameraStartDelay, 0);
    EXPECT_TRUE(vm.isCameraReady());
}

TEST_F(EditorOpening, CameraDelayAboveOneHundredthWaitsForTheCamera) {
    const struct {
        double delay;
        bool readyAtOnce;
    } cases[] = {{0.01, true}, {0.011, false}, {0.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        writeText(folder_ / "camera.mov", "");
        RecordingMetadata metadata;
        metadata.hasCameraRecording = true;
        metadata.cameraStartDelay = c.delay;
        writeMetadata(metadata);
        EditorViewModel& vm = open();
        EXPECT_EQ(vm.isCameraReady(), c.readyAtOnce);
        // While the camera is prepared, playback does not start and seeks leave it
        // alone.
        vm.togglePlayback();
        EXPECT_EQ(vm.isPlaying(), c.readyAtOnce);
        // Stopped again so that the seek below happens while paused in every case.
        if (vm.isPlaying()) vm.togglePlayback();
        vm.seek(1.5);
        EXPECT_EQ(screen()->seeks.back(), 1.5);
        // A seek reaches the camera only once it is ready; while it loads, only the screen moves.
        EXPECT_EQ(camera()->seeks.empty(), !c.readyAtOnce);
        camera()->finishLoading(3, QSize(128, 128));
        EXPECT_TRUE(vm.isCameraReady());
        // A camera start offset is handed over only when the camera had to be waited for, and then
        // it is the delay itself.
        if (c.readyAtOnce) EXPECT_TRUE(camera()->startOffsets.empty());
        else EXPECT_EQ(camera()->startOffsets, std::vector<double>{c.delay});
        // The editor is destroyed before the next case rewrites the same folder.
        vm_.reset();
    }
}

TEST_F(EditorOpening, BrokenCameraCountsAsReady) {
    writeText(folder_ / "camera.mov", "not a movie");
    RecordingMetadata metadata;
    metadata.hasCameraRecording = true;
    metadata.cameraStartDelay = 0.4;
    writeMetadata(metadata);
    EditorViewModel& vm = open();
    // A delay of 0.4 means playback waits for the camera to load.
    EXPECT_FALSE(vm.isCameraReady());
    camera()->failLoading(
        "Could not open the video file: Invalid data found "
        "when processing input");
    // A failed camera load ends the wait just as a finished one does, so playback can start
    // without the camera.
    EXPECT_TRUE(vm.isCameraReady());
    vm.togglePlayback();
    EXPECT_TRUE(vm.isPlaying());
}

TEST_F(EditorOpening, VideoLoadSetsDurationAndSizeThenNormalizes) {
    EditProject project;
    ZoomKeyframe keyframe;
    keyframe.timestamp = 1;
    keyframe.endTime = 3;
    // 1008 wide against a loaded width of 1440, so the zoom level is 1440/1008, about 1.43.
    keyframe.rect = Rect(0, 0, 1008, 567);
    keyframe.transitionDuration = 0.5;
    project.keyframes = {keyframe};
    writeProject(project);
    EditorViewModel& vm = open();
    // The stored keyframes wait for the load; the duration is still 0.
    EXPECT_EQ(vm.duration(), 0);
    screen()->finishLoading(12, QSize(1440, 900));
    EXPECT_EQ(vm.duration(), 12);
    EXPECT_EQ(vm.videoSize(), (Size{1440, 900}));
    // Normalised with the loaded width and saved at once.
    ASSERT_EQ(vm.project().keyframes[0].zoomCurve.size(), 2u);
    EXPECT_DOUBLE_EQ(vm.project().keyframes[0].zoomCurve[0].zoomLevel, 1440.0 / 1008.0);
    EXPECT_EQ(storedProject().keyframes, vm.project().keyframes);
}

// Whether every number of a keyframe is finite: a file holding any other cannot be written.
bool allFinite(const ZoomKeyframe& k) {
    bool finite = std::isfinite(k.timestamp) && std::isfinite(k.endTime) && std::isfinite(k.transitionDuration);
    for (const ZoomCurvePoint& p : k.zoomCurve) finite = finite && std::isfinite(p.time) && std::isfinite(p.zoomLevel);
    return finite;
}

// A stored keyframe whose numbers are extreme (a rectangle far narrower than a
// pixel, a ramp of minus 1e308 seconds) gets a curve of finite numbers at the
// load, so the project stays savable; a sound keyframe beside it keeps its own.
TEST_F(EditorOpening, KeyframesWithExtremeNumbersGetCurvesThatCanBeSaved) {
    // A square rectangle at (100, 100); `ramp` becomes the transition duration.
    auto keyframe = [](double start, double end, double width, double ramp) {
        ZoomKeyframe k;
        k.timestamp = start;
        k.endTime = end;
        k.rect = Rect(100, 100, width, width);
        k.transitionDuration = ramp;
        return k;
    };
    struct Case {
        const char* name;
        ZoomKeyframe hostile;
        double zoom;  // its curve's level
    };
    // The levels follow from the loaded width of 1440: the thin rectangles expect 1440, which is
    // the width over one pixel, where 1440/5e-324 would overflow to infinity; the 720-wide ramps
    // expect 1440/720 = 2.
    const Case cases[] = {
        {"a rectangle 5e-324 wide", keyframe(5, 8, 5e-324, 0.5), 1440},
        {"a rectangle 1e-306 wide", keyframe(5, 8, 1e-306, 0.5), 1440},
        {"a ramp of -1e308 from -1e308", keyframe(-1e308, 8, 720, -1e308), 2},
        {"a ramp of -1e308 to 1e308", keyframe(5, 1e308, 720, -1e308), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditProject project;
        ZoomKeyframe sound = keyframe(1, 3, 1008, 0.5);
        project.keyframes = {sound, c.hostile};
        writeProject(project);
        EditorViewModel& vm = openLoaded(12, QSize(1440, 900));

        EXPECT_FALSE(vm.saveProblem().has_value()) << vm.saveProblem().value_or("");
        EXPECT_FALSE(vm.openingNotice().has_value()) << vm.openingNotice().value_or("");
        const EditProject stored = storedProject();
        EXPECT_EQ(stored.keyframes, vm.project().keyframes);
        if (stored.keyframes.size() != 2u || stored.keyframes[0].zoomCurve.size() != 2u ||
            stored.keyframes[1].zoomCurve.size() != 2u) {
            ADD_FAILURE() << "the file holds no curves";
            continue;
        }
        // The sound keyframe's curve points are its start plus the 0.5 s ramp and its end minus
        // it: 1 + 0.5 = 1.5 and 3 - 0.5 = 2.5.
        EXPECT_EQ(stored.keyframes[0].zoomCurve[0].time, 1.5);
        EXPECT_EQ(stored.keyframes[0].zoomCurve[1].time, 2.5);
        EXPECT_DOUBLE_EQ(stored.keyframes[0].zoomCurve[0].zoomLevel, 1440.0 / 1008.0);
        const ZoomKeyframe& held = stored.keyframes[1];
        EXPECT_TRUE(allFinite(held));
        EXPECT_EQ(held.zoomCurve[0].zoomLevel, c.zoom);
        EXPECT_EQ(held.zoomCurve[1].zoomLevel, c.zoom);

        // Edits go on being saved.
        vm.setTrimIn(0.5);
        EXPECT_FALSE(vm.saveProblem().has_value());
        EXPECT_EQ(storedProject().trimState.inPoint, 0.5);
    }
}

TEST_F(EditorOpening, VideoLoadHoldsTrimCutsAndKeyframesToTheVideo) {
    EditProject project;
    project.outputSettings.fps = 30;
    project.trimState.inPoint = -2;
    project.trimState.outPoint = 60;
    auto cut = [](double start, double end) { return TimeRange{Uuid::generate(), start, end}; };
    // The cuts (4, 6) and (3, 5) overlap. (7, 7.001) is shorter than one frame at 30 fps, about
    // 0.033 s. (20, 30) lies past the 10 s video.
    project.trimState.cutSegments = {cut(4, 6), cut(3, 5), cut(7, 7.001), cut(20, 30)};
    auto keyframe = [](double start, double end) {
        ZoomKeyframe k;
        k.timestamp = start;
        k.endTime = end;
        k.rect = Rect(0, 0, 1920, 1080);
        return k;
    };
    // (8, 14) runs past the end, (12, 15) starts past it, and (5, 4) ends before it starts.
    project.keyframes = {keyframe(1, 3), keyframe(8, 14), keyframe(12, 15), keyframe(5, 4)};
    writeProject(project);
    EditorViewModel& vm = openLoaded(10);

    const TrimState& trim = vm.project().trimState;
    // The trim is held inside [0, 10]: -2 becomes 0 and 60 becomes 10.
    EXPECT_EQ(trim.inPoint, 0);
    EXPECT_EQ(trim.outPoint, 10);
    ASSERT_EQ(trim.cutSegments.size(), 1u);
    // The overlapping cuts merge into (3, 6), keeping the id of the one that starts earlier, at
    // index 1; the other two cuts are gone.
    EXPECT_EQ(trim.cutSegments[0], (TimeRange{project.trimState.cutSegments[1].id, 3, 6}));
    std::vector<std::pair<double, double>> spans;
    for (const ZoomKeyframe& k : vm.project().keyframes) spans.emplace_back(k.timestamp, k.endTime);
    // (8, 14) is clipped to (8, 10), and the keyframe starting past the end and the inverted one
    // are removed.
    EXPECT_EQ(spans, (std::vector<std::pair<double, double>>{{1, 3}, {8, 10}}));
    // Saved at once: no keyframe past the end, none inverted, in the file either.
    const EditProject stored = storedProject();
    EXPECT_EQ(stored.trimState, trim);
    EXPECT_EQ(stored.keyframes, vm.project().keyframes);
    // 10 s of video less the 3 s cut from 3 to 6 leaves 7.
    EXPECT_EQ(vm.effectiveDuration(), 7);
}

// The check of where the pictures end comes after the load: the timeline, the
// trim and the notice follow it when it arrives, and the export is handed its answer.
TEST_F(EditorOpening, TheVideoEndCheckAfterTheLoadShortensTheTimelineAndSaysWhere) {
    EditProject project;
    project.outputSettings.fps = 30;
    // The out point at 8 and the cut at 7 to 7.5 both lie past the end that the check will report.
    project.trimState.outPoint = 8;
    project.trimState.cutSegments = {TimeRange{Uuid::generate(), 7, 7.5}};
    writeProject(project);
    EditorViewModel& vm = openLoaded(10);
    EXPECT_EQ(vm.duration(), 10);
    EXPECT_FALSE(vm.videoNotice());
    // Before any end check arrives, both checked ends are empty.
    EXPECT_EQ(vm.checkedVideoEnds(), SourceVideoEnds{});
    // Made after the load, so it counts only the change the end check causes.
    QSignalSpy noticeChanged(&vm, &EditorViewModel::videoNoticeChanged);

    const ReadableVideoEnd end{6.5, ReadableVideoEnd::Stop::cutShort};
    screen()->finishEndCheck(end);
    // The timeline is shortened to the readable end, and the trim follows: the out point moves to
    // 6.5 and the cut past it is dropped.
    EXPECT_EQ(vm.duration(), 6.5);
    EXPECT_EQ(noticeChanged.count(), 1);
    EXPECT_EQ(vm.videoNotice(),
              "The recording's video ends at 0:06.50: the rest of the file is missing or "
              "unreadable. The editor shows it, and the export writes it, up to there.");
    EXPECT_EQ(vm.project().trimState.outPoint, 6.5);
    EXPECT_TRUE(vm.project().trimState.cutSegments.empty());
    EXPECT_EQ(storedProject().trimState, vm.project().trimState);
    // The screen's result is recorded as it was received; the camera has not been checked.
    EXPECT_EQ(vm.checkedVideoEnds().screen, end);
    EXPECT_FALSE(vm.checkedVideoEnds().camera);
}

// camera.mov damaged or cut: the notice names where on the timeline its pictures
// stop, and the bubble shows until there; one that cannot be read says so.
TEST_F(EditorOpening, ACameraVideoThatStopsEarlySaysWhereAndShowsTheBubbleUpToThere) {
    using Stop = ReadableVideoEnd::Stop;
    struct Case {
        const char* name;
        ReadableVideoEnd end;  // on the camera's own clock
        double shownUntil;
        const char* notice;
    };
    const Case cases[] = {
        {"cut short",
         {2.25, Stop::cutShort},
         2.75,
         "The camera video ends at 0:02.75, before the end of the recording (0:10.00). The editor shows the camera, "
         "and the export writes it, up to there."},
        {"damaged",
         {4.0, Stop::damaged},
         4.5,
         "The camera video is damaged at 0:04.50. The editor shows the camera, and the export writes it, up to "
         "there."},
        {"shorter than the recording by its index",
         {3.0, Stop::none},
         3.5,
         "The camera video ends at 0:03.50, before the end of the recording (0:10.00). The editor shows the camera, "
         "and the export writes it, up to there."},
        {"whole, ending with the screen", {9.6, Stop::none}, INFINITY, nullptr},
        {"cut after the screen's end", {9.8, Stop::cutShort}, INFINITY, nullptr},
    };
    writeText(folder_ / "camera.mov", "a camera movie");
    RecordingMetadata metadata;
    metadata.hasCameraRecording = true;
    // Camera times are shifted by this 0.5 s onto the timeline: 2.25 shows until 2.75, 4.0 until
    // 4.5, and 3.0 until 3.5. 9.6 and 9.8 reach 10.1 and 10.3, at or past the 10 s recording, so
    // the bubble is unlimited and no notice is given.
    metadata.cameraStartDelay = 0.5;
    writeMetadata(metadata);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorViewModel& vm = openLoaded(10);
        // The camera finishes its load before the check, so the bubble is showing when the end
        // check arrives.
        camera()->finishLoading(9.6, QSize(640, 480));
        EXPECT_FALSE(vm.cameraNotice());
        QSignalSpy noticeChanged(&vm, &EditorViewModel::cameraNoticeChanged);
        camera()->finishEndCheck(c.end);
        EXPECT_EQ(vm.cameraShownUntil(), c.shownUntil);
        EXPECT_EQ(vm.cameraNotice(), c.notice ? std::optional<std::string>(c.notice) : std::nullopt);
        EXPECT_EQ(noticeChanged.count(), c.notice ? 1 : 0);
        EXPECT_EQ(vm.checkedVideoEnds().camera, c.end);
        EXPECT_EQ(vm.duration(), 10) << "the camera leaves the timeline as it is";
    }

    EditorViewModel& vm = openLoaded(10);
    camera()->failLoading("Could not read the movie file: its video track holds no pictures");
    EXPECT_EQ(vm.cameraNotice(),
              "The camera video cannot be read (Could not read the movie file: its video track "
              "holds no pictures). The editor shows the recording, and the export writes it, "
              "without the camera.");
    // A camera that cannot be read is shown for no time at all.
    EXPECT_EQ(vm.cameraShownUntil(), 0);
}

TEST_F(EditorOpening, UnreadableVideoLeavesThePlaceholdersAndSaysWhy) {
    EditorViewModel& vm = open();
    EXPECT_FALSE(vm.videoError());
    QSignalSpy errorChanged(&vm, &EditorViewModel::videoErrorChanged);
    // The load error is passed through unchanged and raised once through videoErrorChanged.
    screen()->failLoading("Could not open the video file: No such file or directory");
    EXPECT_EQ(errorChanged.count(), 1);
    EXPECT_EQ(vm.videoError(), "Could not open the video file: No such file or directory");
    EXPECT_EQ(vm.duration(), 0);
    // A failed load keeps the placeholder duration and size.
    EXPECT_EQ(vm.videoSize(), (Size{1920, 1080}));
    // Before the size is known, the output size follows the placeholder.
    OutputSettings output;
    output.autoAspectRatio = true;
    output.resolution = Size{1280, 720};
    vm.setOutputSettings(output);
    // 1280x720 has the 16:9 shape of the 1920x1080 placeholder, so the automatic aspect ratio
    // leaves it as set.
    EXPECT_EQ(vm.outputSize().valueOr({}), (Size{1280, 720}));
}

TEST_F(EditorOpening, AutosaveWritesBothFilesOnceAfterOpening) {
    ASSERT_FALSE(fs::exists(projectFile()));
    writeText(folder_ / "camera.mov", "");
    EditorViewModel& vm = open();
    EXPECT_FALSE(fs::exists(projectFile()));  // not before the quiet period
    // waitUntil polls until both files appear: the project in the folder and the application
    // settings beside it.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(projectFile()) && fs::exists(settingsFile()); }));
    EXPECT_TRUE(storedProject().cameraSettings.enabled);
    auto settings = AppSettings::loadFrom(settingsFile());
    ASSERT_TRUE(settings.ok());
    // The application settings take the camera switch the new project turned on.
    EXPECT_TRUE(settings->cameraSettings.enabled);
    EXPECT_EQ(settings->outputSettings, vm.project().outputSettings);
}

TEST_F(EditorOpening, TeardownWritesAPendingAutosave) {
    EditorViewModel& vm = open();
    ASSERT_TRUE(waitUntil([&] { return fs::exists(projectFile()); }));
    CursorSettings cursor = vm.project().cursorSettings;
    cursor.cursorSize = 48;
    vm.setCursorSettings(cursor);
    // Destroying the editor writes the change that was still waiting.
    vm_.reset();  // well within the 0.5 s quiet period
    EXPECT_EQ(storedProject().cursorSettings.cursorSize, 48);
}

TEST_F(EditorOpening, SavesNeverRecreateADeletedFolder) {
    EditorViewModel& vm = openLoaded(10);
    fs::remove_all(folder_);
    // Both edits schedule a save, and the reset below flushes it, after the folder is already
    // gone.
    vm.addKeyframe();
    vm.setTrimIn(1);
    vm_.reset();
    EXPECT_FALSE(fs::exists(folder_));
    // The application settings still follow the project.
    EXPECT_TRUE(fs::exists(settingsFile()));
}

}  // namespace
}  // namespace editor_test
