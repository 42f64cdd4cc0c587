// Keyframe, trim and cut operations of the editor view model: what each stores,
// what it refuses, and whether it writes project.json at once.
#include <cmath>
#include <limits>

#include "editor_test_support.h"

namespace editor_test {
namespace {

// Fixture for the editing tests: each test opens a view model through openWith, makes one edit,
// and then uses wroteProject to tell whether that edit wrote project.json at once or left it to
// the autosave.
class EditorEditing : public EditorTest {
protected:
    // Opens a 1920 × 1080 video of `duration` with `keyframes` stored, and forgets
    // the writes of opening so a test sees only its own.
    EditorViewModel& openWith(double duration, std::vector<ZoomKeyframe> keyframes = {}) {
        // Only the keyframes are set, so every other project field keeps its default when the
        // project is written and reopened.
        EditProject project;
        project.keyframes = std::move(keyframes);
        writeProject(project);
        EditorViewModel& vm = openLoaded(duration);
        // Opening can itself write project.json, for example when it repairs keyframes and saves
        // them at load, so those writes are forgotten here and are not counted as the test's own.
        forgetWrites();
        return vm;
    }
    // A write shows only as the file being present, so the answer means something only after the
    // file has been removed since the last write.
    bool wroteProject() const { return fs::exists(projectFile()); }
};

// Builds a keyframe whose rect sits at the origin with a 16:9 shape; the default width of 1344
// gives a height of 1344 × 9 / 16 = 756.
ZoomKeyframe keyframe(double start, double end, double rectWidth = 1344) {
    ZoomKeyframe k;
    k.timestamp = start;
    k.endTime = end;
    k.rect = Rect(0, 0, rectWidth, rectWidth * 9 / 16);
    k.transitionDuration = 0.5;
    ZoomCurvePoint a, b;  // a curve, so normalising leaves it alone
    a.time = start;
    b.time = end;
    k.zoomCurve = {a, b};
    return k;
}

// A new keyframe starts at the playhead and ends two seconds later, clamped to the duration (9 in
// a 10 s video gives 9 to 10). It is refused when the playhead falls in an existing keyframe's
// span, counting its start but not its end.
TEST_F(EditorEditing, AddKeyframeAtThePlayhead) {
    const struct {
        const char* name;
        double duration;
        double playhead;
        bool added;
        double start, end;
    } cases[] = {
        {"two seconds in a long video", 20, 4, true, 4, 6},
        {"one second before the end of 10 s", 10, 9, true, 9, 10},
        {"at the end", 10, 10, true, 10, 10},
        {"duration unknown", 0, 0, true, 0, 0},
        {"at an existing keyframe's end (exclusive)", 20, 3, true, 3, 5},
        {"inside an existing keyframe", 20, 2.5, false, 0, 0},
        {"at an existing keyframe's start", 20, 1, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a freshly opened model, holding one keyframe from 1 to 3 s.
        EditorViewModel& vm = openWith(c.duration, {keyframe(1, 3)});
        vm.seek(c.playhead);
        vm.addKeyframe();
        EXPECT_EQ(wroteProject(), c.added);
        ASSERT_EQ(vm.project().keyframes.size(), c.added ? 2u : 1u);
        if (!c.added) continue;
        // The new keyframe is told apart by its empty zoom curve, because the keyframe helper
        // always gives its keyframes a two-point curve.
        auto it = std::find_if(vm.project().keyframes.begin(), vm.project().keyframes.end(),
                               [&](const ZoomKeyframe& k) { return k.timestamp == c.start && k.zoomCurve.empty(); });
        ASSERT_NE(it, vm.project().keyframes.end());
        EXPECT_EQ(it->endTime, c.end);
        // The default rect is 1344 × 756, centred in 1920 × 1080: (1920 − 1344) / 2 = 288 and
        // (1080 − 756) / 2 = 162.
        EXPECT_EQ(it->rect, Rect(288, 162, 1344, 756));
        EXPECT_EQ(it->transitionDuration, 0.5);
        EXPECT_EQ(it->easingType, EasingType::easeInOut);
        EXPECT_TRUE(
            std::is_sorted(vm.project().keyframes.begin(), vm.project().keyframes.end(),
                           [](const ZoomKeyframe& a, const ZoomKeyframe& b) { return a.timestamp < b.timestamp; }));
        EXPECT_EQ(vm.selectedKeyframeID(), std::nullopt);
        // The stored file already matches the model, so adding a keyframe writes project.json at
        // once rather than waiting for the autosave.
        EXPECT_EQ(storedProject().keyframes, vm.project().keyframes);
    }
}

// A waypoint is added only while a keyframe is selected and the playhead lies within its span,
// with both ends included.
TEST_F(EditorEditing, AddWaypointInsideTheSelectedKeyframe) {
    const struct {
        const char* name;
        bool select;
        double playhead;
        bool added;
    } cases[] = {
        {"inside", true, 2, true},
        {"at the end (inclusive)", true, 3, true},
        {"after the end", true, 3.01, false},
        {"nothing selected", false, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorViewModel& vm = openWith(10, {keyframe(1, 3)});
        const Uuid id = vm.project().keyframes[0].id;
        if (c.select) vm.selectKeyframe(id);
        vm.seek(2.5);
        // This first waypoint at 2.5 s goes in before the writes are forgotten. Without a
        // selection it is refused as well, which is why the unselected case expects no waypoints
        // at all.
        vm.addWaypoint(100, 200);
        vm.seek(c.playhead);
        forgetWrites();
        vm.addWaypoint(300, 400);
        EXPECT_EQ(wroteProject(), c.added);
        const auto& waypoints = vm.project().keyframes[0].waypoints;
        if (c.added) {
            ASSERT_EQ(waypoints.size(), 2u);
            // Sorted by time whichever was added first.
            EXPECT_EQ(waypoints[c.playhead < 2.5 ? 0 : 1], (ZoomWaypoint{c.playhead, 300, 400}));
        } else {
            // A selected keyframe keeps just the 2.5 s waypoint when the second one falls outside
            // its span.
            EXPECT_EQ(waypoints.size(), c.select ? 1u : 0u);
        }
    }
}

// On opening, keyframes are sorted by start time. An unset end becomes the next keyframe's start,
// or the duration for the last one. A keyframe without a curve gets a two-point curve, unless its
// rect is nearly the full width or has no width.
TEST_F(EditorEditing, NormalizeRepairsEndTimesAndGivesCurves) {
    auto open = [](ZoomKeyframe k) {
        // Clears the end and the curve, so that opening has both to repair.
        k.endTime = kZoomKeyframeNoEnd;
        k.zoomCurve.clear();
        return k;
    };
    EditProject project;
    // The end passed to the helper does not matter here, because the open lambda overwrites it.
    project.keyframes = {open(keyframe(9, 0)), open(keyframe(2, 0)), open(keyframe(5, 0))};
    writeProject(project);
    EditorViewModel& vm = openLoaded(12);
    const auto& k = vm.project().keyframes;
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ((std::vector<double>{k[0].timestamp, k[1].timestamp, k[2].timestamp}), (std::vector<double>{2, 5, 9}));
    // The keyframes at 2, 5 and 9 get ends of 5 and 9 (the next start) and 12 (the duration).
    EXPECT_EQ((std::vector<double>{k[0].endTime, k[1].endTime, k[2].endTime}), (std::vector<double>{5, 9, 12}));
    EXPECT_EQ(storedProject().keyframes, k);  // repaired and saved at opening

    const struct {
        const char* name;
        double rectWidth;
        double transition;
        size_t points;
        double firstTime, zoom;
    } cases[] = {
        {"a third of the width, span 1 s, transition 0.8", 640, 0.8, 2, 1.5, 3},
        {"short transition", 960, 0.2, 2, 1.2, 2},
        {"99 % of the width", 1920 * 0.99, 0.5, 0, 0, 0},
        {"no width", 0, 0.5, 0, 0, 0},
    };
    // The zoom level is 1920 divided by the rect width, so 640 gives 3 and 960 gives 2. The first
    // curve point sits one transition after the start, but never past the middle of the span: a
    // 0.8 s transition over 1 s places it at 1.5, and a 0.2 s transition at 1.2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZoomKeyframe stored = keyframe(1, 2, c.rectWidth);
        stored.zoomCurve.clear();
        stored.transitionDuration = c.transition;
        EditorViewModel& vm2 = openWith(10, {stored});
        const auto& curve = vm2.project().keyframes[0].zoomCurve;
        ASSERT_EQ(curve.size(), c.points);
        if (c.points == 0) continue;
        EXPECT_DOUBLE_EQ(curve[0].time, c.firstTime);
        // The second point mirrors the first from the end: 2 − (1.5 − 1) = 1.5, and 2 − (1.2 − 1)
        // = 1.8.
        EXPECT_DOUBLE_EQ(curve[1].time, 2 - (c.firstTime - 1));
        EXPECT_DOUBLE_EQ(curve[0].zoomLevel, c.zoom);
        EXPECT_DOUBLE_EQ(curve[1].zoomLevel, c.zoom);
    }
}

TEST_F(EditorEditing, NormalizeWritesNothingWhenNothingChanges) {
    EditProject project;
    project.keyframes = {keyframe(1, 3)};
    writeProject(project);
    EditorViewModel& vm = open();
    // The file is removed before loading finishes, so any save made during normalisation would
    // bring it back.
    fs::remove(projectFile());
    // Completing the load with a duration and a size is what runs the normalisation.
    screen()->finishLoading(10, QSize(1920, 1080));
    EXPECT_FALSE(fs::exists(projectFile()));
    EXPECT_EQ(vm.project().keyframes, project.keyframes);
}

// Neighbours are found by time, so the edit from 3 to 9 is clamped between the previous keyframe's
// end (4) and the next one's start (6). Curve points outside the new span, at 3.5 and 6.5, are
// dropped and the one at 5 is kept.
TEST_F(EditorEditing, UpdateKeyframeStaysClearOfItsNeighbours) {
    ZoomKeyframe previous = keyframe(1, 4);
    ZoomKeyframe edited = keyframe(7, 8);
    ZoomKeyframe next = keyframe(6, 7.5);
    EditorViewModel& vm = openWith(20, {previous, next, edited});

    ZoomKeyframe moved = edited;
    moved.timestamp = 3;
    moved.endTime = 9;
    ZoomCurvePoint inside, before, after;
    inside.time = 5;
    before.time = 3.5;
    after.time = 6.5;
    moved.zoomCurve = {before, inside, after};
    vm.updateKeyframe(moved);

    ASSERT_TRUE(wroteProject());
    const auto& k = vm.project().keyframes;
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ(k[1].id, edited.id);
    EXPECT_EQ(k[1].timestamp, 4);
    EXPECT_EQ(k[1].endTime, 6);
    EXPECT_EQ(k[1].zoomCurve, std::vector<ZoomCurvePoint>{inside});

    forgetWrites();
    // A keyframe that is not in the project has an unknown id, so the update is ignored and
    // nothing is written.
    ZoomKeyframe stranger = keyframe(2, 3);
    vm.updateKeyframe(stranger);
    EXPECT_FALSE(wroteProject());
    EXPECT_EQ(vm.project().keyframes.size(), 3u);
}

// With a previous keyframe from 1 to 5 in a 10 s video, the start is clamped to at least 5 and to
// at least 0, and the end to at most 10. An edit whose clamped span is empty or inverted is
// refused whole, and the old span of 6 to 8 stays.
TEST_F(EditorEditing, UpdateKeyframeNeverStoresAnInvertedOrEmptySpan) {
    const struct {
        const char* name;
        double start, end;  // what the edit asks for
        bool stored;
        double heldStart, heldEnd;  // what is stored (the edited keyframe was 6 to 8)
    } cases[] = {
        {"squeezed by the previous keyframe's end", 3, 4.5, false, 6, 8},
        {"ends before it starts", 7, 6.5, false, 6, 8},
        {"starts past the video's end", 12, 14, false, 6, 8},
        {"starts at the video's end", 10, 12, false, 6, 8},
        {"ends past the video's end", 8.5, 14, true, 8.5, 10},
        {"starts before zero", -3, 0.5, true, 0, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoomKeyframe previous = keyframe(1, 5);
        const ZoomKeyframe edited = keyframe(6, 8);
        EditorViewModel& vm = openWith(10, {previous, edited});
        ZoomKeyframe asked = edited;
        asked.timestamp = c.start;
        asked.endTime = c.end;
        vm.updateKeyframe(asked);
        EXPECT_EQ(wroteProject(), c.stored);
        const ZoomKeyframe* stored = nullptr;
        for (const ZoomKeyframe& k : vm.project().keyframes) {
            // Whatever the edit asks for, every stored keyframe keeps a span of positive length.
            EXPECT_LT(k.timestamp, k.endTime);
            if (k.id == edited.id) stored = &k;
        }
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->timestamp, c.heldStart);
        EXPECT_EQ(stored->endTime, c.heldEnd);
    }
}

// Dragging a curve point changes the model at once but leaves the write to the autosave. Deleting
// writes even when the point is unknown; adding to, or deleting from, an unknown keyframe writes
// nothing.
TEST_F(EditorEditing, CurvePointsDragWithoutWritingUntilTheAutosave) {
    EditorViewModel& vm = openWith(10, {keyframe(1, 3)});
    const Uuid id = vm.project().keyframes[0].id;
    // Copied from the stored first point, so it carries that point's id.
    ZoomCurvePoint point = vm.project().keyframes[0].zoomCurve[0];
    point.time = 2.5;
    point.zoomLevel = 2;
    vm.updateZoomCurvePoint(id, point);
    EXPECT_FALSE(wroteProject());
    EXPECT_EQ(vm.project().keyframes[0].zoomCurve[0], point);  // still first at 2.5 < 3
    // Polls until the autosave has written the file.
    ASSERT_TRUE(waitUntil([&] { return wroteProject(); }));
    EXPECT_EQ(storedProject().keyframes[0].zoomCurve[0], point);

    forgetWrites();
    vm.deleteZoomCurvePoint(id, Uuid::generate());  // no such point: still saves
    EXPECT_TRUE(wroteProject());
    forgetWrites();
    vm.deleteZoomCurvePoint(Uuid::generate(), point.id);  // no such keyframe
    vm.addZoomCurvePoint(Uuid::generate(), point);
    EXPECT_FALSE(wroteProject());
    ZoomCurvePoint early;
    early.time = 1.2;
    vm.addZoomCurvePoint(id, early);
    EXPECT_TRUE(wroteProject());
    // The point added at 1.2 sorts ahead of the one moved to 2.5.
    EXPECT_EQ(vm.project().keyframes[0].zoomCurve[0], early);  // re-sorted before the moved point
}

// Selecting a keyframe moves the playhead to its start (from 8 to 5); deselecting leaves the
// playhead where it is. Neither writes the project.
TEST_F(EditorEditing, SelectionDeleteAndClear) {
    EditorViewModel& vm = openWith(10, {keyframe(1, 3), keyframe(5, 7)});
    const Uuid first = vm.project().keyframes[0].id;
    const Uuid second = vm.project().keyframes[1].id;
    vm.seek(8);
    vm.selectKeyframe(second);
    EXPECT_EQ(vm.currentTime(), 5);
    vm.selectKeyframe(std::nullopt);
    EXPECT_EQ(vm.currentTime(), 5);
    EXPECT_EQ(vm.selectedKeyframeID(), std::nullopt);
    EXPECT_FALSE(wroteProject());

    vm.selectKeyframe(first);
    // Deleting a keyframe that is not selected keeps the selection; deleting the selected one
    // clears it.
    vm.deleteKeyframe(second);
    EXPECT_EQ(vm.selectedKeyframeID(), first);
    vm.deleteKeyframe(first);
    EXPECT_EQ(vm.selectedKeyframeID(), std::nullopt);
    EXPECT_TRUE(vm.project().keyframes.empty());
    forgetWrites();
    vm.deleteKeyframe(first);  // nothing left: still saves
    EXPECT_TRUE(wroteProject());

    // A second model opened on a fresh project; clearing the keyframes drops the selection and
    // saves at once.
    EditorViewModel& vm2 = openWith(10, {keyframe(1, 3)});
    vm2.selectKeyframe(vm2.project().keyframes[0].id);
    vm2.clearKeyframes();
    EXPECT_TRUE(vm2.project().keyframes.empty());
    EXPECT_EQ(vm2.selectedKeyframeID(), std::nullopt);
    EXPECT_TRUE(storedProject().keyframes.empty());
}

// A negative or NaN in point becomes 0, and an in point past the duration is kept as it is.
// Setting the in point at the out point removes the out point. An out point past the duration is
// clamped to it, and one at the in point or before the duration is known is refused without a
// write. The effective duration is the out point (or the duration) minus the in point, never below
// 0, so an in point of 12 gives 0.
TEST_F(EditorEditing, TrimInAndOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double duration;
        std::optional<double> outBefore;
        bool setIn;
        double value;
        double inAfter;
        std::optional<double> outAfter;
        bool saved;
        double effective;
    } cases[] = {
        {"in −2 gives 0", 10, {}, true, -2, 0, {}, true, 10},
        {"in not a number gives 0", 10, {}, true, nan, 0, {}, true, 10},
        {"in at the out point removes it", 10, 6.0, true, 6, 6, {}, true, 4},
        {"in beyond the duration is kept", 10, {}, true, 12, 12, {}, true, 0},
        {"out beyond the duration is the duration", 10, {}, false, 15, 0, 10.0, true, 10},
        {"out at the in point changes nothing", 10, {}, false, 0, 0, {}, false, 10},
        {"out before the duration is known", 0, {}, false, 5, 0, {}, false, 0},
        {"out inside", 10, {}, false, 7, 0, 7.0, true, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorViewModel& vm = openWith(c.duration);
        if (c.outBefore) {
            // The out point is set up first and its write forgotten, so only the edit under test
            // is counted.
            vm.setTrimOut(*c.outBefore);
            forgetWrites();
        }
        if (c.setIn) vm.setTrimIn(c.value);
        else vm.setTrimOut(c.value);
        EXPECT_EQ(vm.project().trimState.inPoint, c.inAfter);
        EXPECT_EQ(vm.project().trimState.outPoint, c.outAfter);
        EXPECT_EQ(wroteProject(), c.saved);
        EXPECT_DOUBLE_EQ(vm.effectiveDuration(), c.effective);
    }
}

// The first toggle only records the playhead as the cut's start. The second toggle stores the cut
// in time order, and writes only if the cut is stored: a 0.02 s span is dropped and a 0.04 s one
// kept.
TEST_F(EditorEditing, CutMarkingAddsCutsLongerThanAFrame) {
    const struct {
        const char* name;
        double first, second;
        bool added;
        double start, end;
    } cases[] = {
        {"marked backwards", 5, 3, true, 3, 5},
        {"0.02 s is too short", 10.00, 10.02, false, 0, 0},
        {"0.04 s is kept", 10.00, 10.04, true, 10.00, 10.04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorViewModel& vm = openWith(20);
        vm.seek(c.first);
        vm.toggleCutMarking();
        EXPECT_TRUE(vm.isMarkingCut());
        EXPECT_EQ(vm.cutStartMarker(), c.first);
        EXPECT_FALSE(wroteProject());
        vm.seek(c.second);
        vm.toggleCutMarking();
        EXPECT_FALSE(vm.isMarkingCut());
        EXPECT_EQ(vm.cutStartMarker(), std::nullopt);
        EXPECT_EQ(wroteProject(), c.added);
        const auto& cuts = vm.project().trimState.cutSegments;
        ASSERT_EQ(cuts.size(), c.added ? 1u : 0u);
        if (c.added) {
            EXPECT_EQ(cuts[0].start, c.start);
            EXPECT_EQ(cuts[0].end, c.end);
        }
    }
}

// Segments are ordered by start; touching or overlapping ones merge under the id of the earlier
// one. When starts are equal, the first one listed comes first, so its id is kept.
TEST_F(EditorEditing, MergeCutSegments) {
    const Uuid a = Uuid::generate(), b = Uuid::generate();
    const struct {
        const char* name;
        std::vector<TimeRange> in;
        std::vector<TimeRange> out;
    } cases[] = {
        {"touching merge, first id", {{b, 2, 3}, {a, 1, 2}}, {{a, 1, 3}}},
        {"contained", {{a, 1, 4}, {b, 2, 3}}, {{a, 1, 4}}},
        {"apart", {{a, 1, 2}, {b, 2.5, 3}}, {{a, 1, 2}, {b, 2.5, 3}}},
        {"equal starts keep the first listed", {{b, 1, 2}, {a, 1, 3}}, {{b, 1, 3}}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditorViewModel::mergeCutSegments(c.in), c.out);
    }
}

// Trimming to 1–9 with a cut from 3 to 4 leaves (9 − 1) − (4 − 3) = 7 seconds.
TEST_F(EditorEditing, RemoveCutResetAndEffectiveDuration) {
    EditorViewModel& vm = openWith(10);
    vm.setTrimIn(1);
    vm.setTrimOut(9);
    vm.seek(3);
    vm.toggleCutMarking();
    vm.seek(4);
    vm.toggleCutMarking();
    EXPECT_DOUBLE_EQ(vm.effectiveDuration(), 7);

    forgetWrites();
    // Removing an unknown cut changes nothing but still writes.
    vm.removeCut(Uuid::generate());
    EXPECT_TRUE(wroteProject());
    EXPECT_EQ(vm.project().trimState.cutSegments.size(), 1u);
    vm.removeCut(vm.project().trimState.cutSegments[0].id);
    EXPECT_TRUE(vm.project().trimState.cutSegments.empty());

    // Starts marking a cut at the playhead, 4 s, without finishing it.
    vm.toggleCutMarking();  // a pending cut is dropped by the reset
    vm.resetTrim();
    EXPECT_EQ(vm.project().trimState, TrimState{});
    EXPECT_FALSE(vm.isMarkingCut());
    EXPECT_EQ(storedProject().trimState, TrimState{});
}

// Setting a value equal to the stored one emits no projectChanged. A change emits once and is
// written later by the autosave, both to project.json and to the app settings file.
TEST_F(EditorEditing, SettingsBindingsAreAutosavedAndEqualValuesAreNoChange) {
    EditorViewModel& vm = openWith(10);
    int changes = 0;
    QObject::connect(&vm, &EditorViewModel::projectChanged, [&] { ++changes; });
    vm.setAppearanceSettings(vm.project().appearanceSettings);
    vm.setCameraSettings(vm.project().cameraSettings);
    EXPECT_EQ(changes, 0);
    AppearanceSettings appearance = vm.project().appearanceSettings;
    appearance.padding = 0.2;
    vm.setAppearanceSettings(appearance);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(wroteProject());
    ASSERT_TRUE(waitUntil([&] { return wroteProject(); }));
    EXPECT_EQ(storedProject().appearanceSettings.padding, 0.2);
    auto settings = AppSettings::loadFrom(settingsFile());
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ(settings->appearanceSettings.padding, 0.2);
}

// Saving keeps the audio and camera switches read from the settings file, but they come back false
// when that file lacks a key; the cursor size is written either way.
TEST_F(EditorEditing, SaveKeepsTheStoredSwitchesOrFalseForABrokenFile) {
    const struct {
        const char* name;
        bool brokenFile;
        bool switchesAfter;
    } cases[] = {{"readable settings keep their switches", false, true},
                 {"a settings file lacking a key gives false", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings stored;
        stored.defaultAudioEnabled = stored.defaultCameraEnabled = true;
        Json json = toJson(stored);
        // Removing a single key makes the stored settings unreadable as a whole.
        if (c.brokenFile) json["appearanceSettings"].erase("blurRadius");
        ASSERT_TRUE(writeJsonFile(settingsFile(), json).ok());
        EditorViewModel& vm = openLoaded(10);
        CursorSettings cursor = vm.project().cursorSettings;
        cursor.cursorSize = 33;
        vm.setCursorSettings(cursor);
        // Saves explicitly, so the settings file is written without waiting for the autosave.
        vm.saveProject();
        auto settings = AppSettings::loadFrom(settingsFile());
        ASSERT_TRUE(settings.ok());
        EXPECT_EQ(settings->defaultAudioEnabled, c.switchesAfter);
        EXPECT_EQ(settings->defaultCameraEnabled, c.switchesAfter);
        EXPECT_EQ(settings->cursorSettings.cursorSize, 33);
    }
}

// Even when project.json cannot be written, edits still apply to the model, the folder standing in
// its place is left untouched, and the settings file stays readable.
TEST_F(EditorEditing, AnUnwritableProjectFileLeavesEditingAndSettingsGoing) {
    EditorViewModel& vm = openWith(10);
    // A folder where project.json should be: the file can never be replaced.
    fs::create_directory(projectFile());
    // Adds a keyframe at the playhead, which is at 0.
    vm.addKeyframe();
    EXPECT_EQ(vm.project().keyframes.size(), 1u);
    vm.setTrimOut(8);
    EXPECT_EQ(vm.project().trimState.outPoint, 8.0);
    EXPECT_TRUE(fs::is_directory(projectFile()));
    auto settings = AppSettings::loadFrom(settingsFile());
    ASSERT_TRUE(settings.ok());
}

}  // namespace
}  // namespace editor_test
