// Automatic zoom runs through the editor view model: the progress reports, the
// replacement and saving of the keyframes, runs that find nothing, a run cut
// short by closing the editor, and the progress view in each of its states.
#include <cmath>

#include <QDir>
#include <QSignalSpy>

#include "editor/auto_zoom_progress_view.h"
#include "editor/auto_zoom_service.h"
#include "../ui/save_grab.h"
#include "../export/cursor_events.h"
#include "editor_test_support.h"
#include "ui/theme.h"

namespace editor_test {
namespace {

using Phase = AutoZoomService::AnalysisPhase;
using Progress = AutoZoomService::Progress;

class AutoZoomRun : public EditorTest {
protected:
    // Opens a recording with `events` (captured at 1920 × 1080), a stored hand-made
    // keyframe that is selected, and the video loaded with `duration`.
    EditorViewModel& openWithEvents(std::vector<CursorEvent> events, double duration = 30,
                                    const OutputSettings& output = {}) {
        RecordingMetadata metadata;
        metadata.screenWidth = 1920;
        metadata.screenHeight = 1080;
        metadata.cursorEvents = std::move(events);
        writeMetadata(metadata);
        EditProject project;
        project.outputSettings = output;
        ZoomKeyframe handMade;
        handMade.timestamp = 20;
        handMade.endTime = 22;
        handMade.rect = Rect(0, 0, 1920, 1080);
        project.keyframes = {handMade};
        writeProject(project);
        EditorViewModel& vm = openLoaded(duration);
        vm.selectKeyframe(handMade.id);
        forgetWrites();
        AutoZoomViewModel* azvm = vm.autoZoomViewModel();
        QObject::connect(azvm, &AutoZoomViewModel::progressChanged,
                         [this, azvm] { progress_.push_back(azvm->progress()); });
        QObject::connect(azvm, &AutoZoomViewModel::isGeneratingChanged,
                         [this, azvm] { generating_.push_back(azvm->isGenerating()); });
        return vm;
    }
    // Runs and waits until the keyframes are replaced and every report has arrived.
    void runToEnd(EditorViewModel& vm) {
        QSignalSpy finished(&vm, &EditorViewModel::autoZoomFinished);
        vm.generateAutoZoom();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
        flushEvents();
    }
    std::vector<std::optional<Progress>> progress_;
    std::vector<bool> generating_;
};

TEST(AutoZoomProgressModel, FreshStateAndPhaseTexts) {
    qtTestApp();
    AutoZoomViewModel vm;
    EXPECT_FALSE(vm.isGenerating());
    EXPECT_EQ(vm.progress(), std::nullopt);
    EXPECT_EQ(vm.error(), std::nullopt);
    EXPECT_EQ(vm.generatedCount(), 0);
    EXPECT_EQ(AutoZoomService::phaseFromText("Complete"), Phase::complete);
    EXPECT_EQ(AutoZoomService::phaseFromText("complete"), std::nullopt);
    EXPECT_EQ(AutoZoomService::phaseFromText("Detecting activity regions..."), Phase::detectingActivity);
    EXPECT_EQ(AutoZoomService::text(Phase::emittingKeyframes), "Generating keyframes...");
}

TEST(AutoZoomProgressModel, AReportQueuedForAReleasedModelIsDropped) {
    qtTestApp();
    {
        auto vm = std::make_unique<AutoZoomViewModel>();
        QSignalSpy progressChanged(vm.get(), &AutoZoomViewModel::progressChanged);
        auto report = vm->progressHandler();
        report(Phase::detectingActivity, 0, 0.1);
        EXPECT_EQ(vm->progress(), std::nullopt) << "a report is queued, not applied at once";
        vm.reset();
        flushEvents();
        EXPECT_EQ(progressChanged.count(), 0);
    }
    // The same flush delivers a report to a model that lives.
    AutoZoomViewModel vm;
    vm.progressHandler()(Phase::detectingActivity, 0, 0.1);
    flushEvents();
    ASSERT_TRUE(vm.progress().has_value());
    EXPECT_EQ(vm.progress()->phase, Phase::detectingActivity);
}

TEST_F(AutoZoomRun, ARunReportsReplacesSelectsNothingAndSaves) {
    EditorViewModel& vm = openWithEvents({
        event(2.0, 300, 300, CursorEventType::leftMouseDown),
        event(2.1, 300, 300, CursorEventType::leftMouseUp),
        event(9.0, 1500, 800, CursorEventType::leftMouseDown),
        event(9.5, 1500, 800, CursorEventType::scroll),
    });
    runToEnd(vm);
    EXPECT_EQ(generating_, (std::vector<bool>{true, false}));
    ASSERT_EQ(progress_.size(), 2u);
    EXPECT_EQ(progress_[0], (Progress{Phase::detectingActivity, 0.0, 0.1}));
    EXPECT_EQ(progress_[1], (Progress{Phase::complete, 1.0, 1.0}));
    EXPECT_EQ(vm.autoZoomViewModel()->generatedCount(), 2);
    EXPECT_EQ(vm.generatedCount(), 2);
    ASSERT_EQ(vm.project().keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(vm.project().keyframes[0].timestamp, 2.0 - 0.6);
    EXPECT_EQ(vm.selectedKeyframeID(), std::nullopt);
    EXPECT_EQ(storedProject().keyframes, vm.project().keyframes);
}

TEST_F(AutoZoomRun, RunsThatFindNothingStillClearTheKeyframes) {
    const struct {
        const char* name;
        std::vector<CursorEvent> events;
        double duration;
        size_t reports;
    } cases[] = {
        {"no events: no report", {}, 30, 0},
        {"moves only",
         {event(1, 10, 10, CursorEventType::move), event(2, 20, 20, CursorEventType::leftMouseUp)},
         30,
         2},
        {"duration not loaded", {event(1, 10, 10, CursorEventType::leftClick)}, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        progress_.clear();
        generating_.clear();
        EditorViewModel& vm = openWithEvents(c.events, c.duration);
        runToEnd(vm);
        EXPECT_EQ(progress_.size(), c.reports);
        EXPECT_EQ(vm.autoZoomViewModel()->progress(),
                  c.reports ? std::optional<Progress>(Progress{Phase::complete, 1, 1}) : std::nullopt);
        EXPECT_EQ(generating_, (std::vector<bool>{true, false}));
        EXPECT_EQ(vm.generatedCount(), 0);
        EXPECT_TRUE(vm.project().keyframes.empty());
        EXPECT_EQ(vm.selectedKeyframeID(), std::nullopt);
        EXPECT_TRUE(storedProject().keyframes.empty());
    }
}

// A stored output size whose width comes to nothing (zero, or too small beside its
// height to be told from zero) plans the zoom for the frame the export writes, so
// no zoom is endless and the keyframes are saved.
// Zooms are planned for the frame the export writes: over a size it refuses there is
// no run (before, a width of 0 became 2 pixels and the zooms some 0.6 pixels wide).
// Generate says what the export says, and the keyframes stay as they were.
TEST_F(AutoZoomRun, OutputSizesTheExportRefusesPlanNothingAndSayWhy) {
    const struct {
        const char* name;
        OutputSettings output;
        const char* shown;
    } cases[] = {
        {"a width of 0", {{0, 1080}, 60, false}, "0.0 x 1080.0"},
        {"a width of 5e-324", {{5e-324, 1080}, 60, false}, "5e-324 x 1080.0"},
        {"a width of 1e-306", {{1e-306, 1080}, 60, false}, "1e-306 x 1080.0"},
        {"the video's aspect on a height of 5e-324", {{1920, 5e-324}, 60, true}, "0.0 x 5e-324"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorViewModel& vm = openWithEvents({event(2.0, 300, 300, CursorEventType::leftClick)}, 30, c.output);
        const std::vector<ZoomKeyframe> before = vm.project().keyframes;
        QSignalSpy finished(&vm, &EditorViewModel::autoZoomFinished);
        vm.generateAutoZoom();
        EXPECT_FALSE(vm.isGenerating());
        EXPECT_TRUE(generating_.empty());
        ASSERT_TRUE(vm.autoZoomViewModel()->error().has_value());
        const std::string error = vm.autoZoomViewModel()->error()->toStdString();
        EXPECT_EQ(error, vm.outputSize().error().errorDescription());
        EXPECT_NE(error.find(c.shown), std::string::npos) << error;
        flushEvents();
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(vm.project().keyframes, before);
    }
}

TEST_F(AutoZoomRun, ASecondRequestDuringARunIsIgnored) {
    EditorViewModel& vm = openWithEvents({event(2.0, 300, 300, CursorEventType::leftClick)});
    QSignalSpy finished(&vm, &EditorViewModel::autoZoomFinished);
    vm.generateAutoZoom();
    EXPECT_TRUE(vm.isGenerating());
    vm.generateAutoZoom();
    ASSERT_TRUE(waitUntil([&] { return finished.count() >= 1; }));
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(generating_, (std::vector<bool>{true, false}));
}

TEST_F(AutoZoomRun, ClosingMidRunAppliesAndWritesNothing) {
    // Enough events that the run is still going when the editor closes.
    std::vector<CursorEvent> events;
    for (int i = 0; i < 400000; ++i)
        events.push_back(event(i * 0.01, (i * 37) % 1920, (i * 11) % 1080,
                               i % 50 == 0 ? CursorEventType::leftClick : CursorEventType::move));
    EditorViewModel& vm = openWithEvents(events, 4000);
    const auto handMade = vm.project().keyframes;
    vm.generateAutoZoom();
    ASSERT_TRUE(vm.isGenerating());
    vm_.reset();
    flushEvents();
    // Only the pending autosave of opening is written: the hand-made keyframe stays.
    EXPECT_EQ(storedProject().keyframes, handMade);
}

TEST(AutoZoomServiceRun, CropFollowsTheOutputAspect) {
    const struct {
        const char* name;
        Size output;
        Size crop;
    } cases[] = {
        {"16:9", {1920, 1080}, {1920, 1080}},
        {"9:16", {1080, 1920}, {607.5, 1080}},
        {"21:9", {2520, 1080}, {1920, 1920 / (2520.0 / 1080.0)}},
        {"no height", {1920, 0}, {1920, 1080}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Size crop = AutoZoomService::cropSize({1920, 1080}, c.output);
        EXPECT_NEAR(crop.width, c.crop.width, 1e-9);
        EXPECT_NEAR(crop.height, c.crop.height, 1e-9);
    }
}

TEST(AutoZoomServiceRun, ScaleComesFromTheRecordedHeight) {
    AutoZoomService service;
    AutoZoomService::Input input;
    input.events = {event(5, 100, 100, CursorEventType::leftClick)};
    input.videoSize = {3840, 2160};
    input.outputSize = {3840, 2160};
    input.duration = 20;
    const struct {
        double recordedHeight;
        double expectedX;
    } cases[] = {{1080, 200}, {0, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recordedHeight);
        input.recordedScreenHeight = c.recordedHeight;
        const auto keyframes = service.analyze(input, {});
        ASSERT_EQ(keyframes.size(), 1u);
        // A focus near the edge is clamped; the clamp is half a viewport.
        const double halfW = 3840 / 2.15 / 2;
        EXPECT_DOUBLE_EQ(keyframes[0].rect.midX(), std::max(c.expectedX, halfW));
    }
    // The 0.5 default intensity with a same-aspect output: viewport = crop ÷ 2.15.
    input.recordedScreenHeight = 2160;
    EXPECT_NEAR(service.analyze(input, {})[0].rect.size.width, 3840 / 2.15, 1e-9);
}

TEST(AutoZoomServiceRun, EventsOutsideTheVideoAreIgnored) {
    AutoZoomService service;
    AutoZoomService::Input input;
    input.videoSize = {1920, 1080};
    input.outputSize = {1920, 1080};
    input.recordedScreenHeight = 1080;
    input.duration = 20;
    // One click inside the video; clicks before its start and past its end, far
    // enough apart to make regions of their own.
    for (double t : {-30.0, -10.0, 5.0, 40.0, 60.0, 80.0})
        input.events.push_back(event(t, 1500, 800, CursorEventType::leftClick));
    input.events.push_back(event(std::nan(""), 100, 100, CursorEventType::leftClick));
    const auto keyframes = service.analyze(input, {});
    ASSERT_EQ(keyframes.size(), 1u);
    EXPECT_DOUBLE_EQ(keyframes[0].timestamp, 5 - 0.6);
    EXPECT_DOUBLE_EQ(keyframes[0].endTime, 5 + 2 * 1.15);

    // Only events past the end: nothing to zoom on.
    input.events = {event(25, 1500, 800, CursorEventType::leftClick)};
    EXPECT_TRUE(service.analyze(input, {}).empty());
}

// --- the progress view ---

bool hasAccentPixel(const QImage& image) {
    const QColor accent = Theme::accent();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - accent.red()) < 6 && std::abs(c.green() - accent.green()) < 6 &&
                std::abs(c.blue() - accent.blue()) < 6)
                return true;
        }
    return false;
}

TEST(AutoZoomProgressViewTest, ShowsEachStateOfTheRun) {
    qtTestApp();
    AutoZoomViewModel model;
    // On the inspector's surface, at the sidebar's content width.
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, Theme::surface());
    panel.setPalette(palette);
    panel.resize(268, 64);
    auto* view = new AutoZoomProgressView(&model, &panel);
    view->setGeometry(12, 8, 244, 48);
    panel.show();

    EXPECT_TRUE(view->showsSpinner());
    EXPECT_EQ(view->captionText(), "Starting analysis...");
    EXPECT_EQ(view->percentText(), "");
    EXPECT_FALSE(hasAccentPixel(panel.grab().toImage()));
    saveGrab(panel, "auto_zoom_progress", "starting");

    const struct {
        const char* state;
        Phase phase;
        double overall;
        const char* caption;
        const char* percent;
    } cases[] = {
        {"detecting", Phase::detectingActivity, 0.1, "Detecting activity regions...", "10%"},
        {"halfway", Phase::detectingActivity, 0.567, "Detecting activity regions...", "56%"},
        {"complete", Phase::complete, 1.0, "Complete", "100%"},
    };
    auto report = model.progressHandler();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        report(c.phase, 0, c.overall);
        flushEvents();
        EXPECT_FALSE(view->showsSpinner());
        EXPECT_EQ(view->captionText(), c.caption);
        EXPECT_EQ(view->percentText(), c.percent);
        EXPECT_DOUBLE_EQ(view->barValue(), c.overall);
        // The bar's done part shows in the accent colour.
        EXPECT_TRUE(hasAccentPixel(panel.grab().toImage()));
        if (std::string(c.state) != "halfway") saveGrab(panel, "auto_zoom_progress", c.state);
    }
}

}  // namespace
}  // namespace editor_test
