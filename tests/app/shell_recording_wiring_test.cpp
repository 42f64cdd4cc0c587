// The recording screen as the window wires it: its header buttons reach the root
// view model, a started recording is handed to the tray and minimises the window,
// and each way of ending it (the tray item, the screen's Stop, "Library") brings the
// window back to the editor or the library. The full road records the test display.
#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/core/notification_view_model.h"
#include "app/editor_view.h"
#include "app/library/home_grid_view.h"
#include "app/library/home_view.h"
#include "app/screen_wiring.h"
#include "app/shell/content_view.h"
#include "model/recording_metadata.h"
#include "model/settings_manager.h"
#include "model/uuid.h"
#include "recording/input_monitoring_service.h"
#include "recording_ui/marked_button.h"
#include "recording_ui/recording_content.h"
#include "recording_ui/recording_view.h"
#include "ui/plain_button.h"
#include "../model/temp_home.h"
#include "shell_test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Unlike the fake screens, this fixture uses wiredScreenFactories, so its screens are the real
// ones. Members are destroyed in reverse order, so home, settings and model outlive the view.
struct WiredShell {
    TempHome home;
    ShellFakes fakes;
    SettingsManager settings;
    std::unique_ptr<AppViewModel> model;
    std::unique_ptr<NotificationViewModel> notifications;
    std::unique_ptr<ContentView> view;

    WiredShell() {
        // The helper path is set on the shared service before any screen exists, so every
        // recording screen made later finds it in the build's bin folder.
        InputMonitoringService::shared().setHelperPath(std::string(OSTRAVAL_BIN_DIR) + "/ZumiKeys");
        AppSettings defaults = settings.settings();
        // The defaults are written before the model and the view are made, so the first recording
        // screen starts with the camera off and audio on.
        defaults.defaultCameraEnabled = false;
        defaults.defaultAudioEnabled = true;
        settings.setSettings(defaults);
        model = std::make_unique<AppViewModel>(fakes.services(), fakes.library());
        notifications = std::make_unique<NotificationViewModel>(NotificationViewModel::Options{
            "1.5", QString::fromStdString((home.root() / "notifications.ini").string())});
        view = std::make_unique<ContentView>(AppEnvironment{model.get(), &settings, notifications.get()},
                                             wiredScreenFactories());
        view->resize(1280, 800);
        view->show();
        model->setCurrentMode(AppMode::recording());
        // Lets the splash screen left behind by the switch to recording mode be deleted before a
        // test starts.
        flushEvents();
    }
    ~WiredShell() {
        // The view goes first and flushEvents runs its deferred deletions while model, settings
        // and home still exist.
        view.reset();
        flushEvents();
    }

    // Gives null whenever the current screen is not a RecordingView, for example after leaving
    // recording mode.
    RecordingView* screen() const { return qobject_cast<RecordingView*>(view->currentScreen()); }
    // The screen has listed its sources and the microphone is warm.
    bool ready() const {
        // Waits up to 30 seconds for the setup state and a non-null audio warm-up service. A
        // timeout returns false and never throws.
        return waitUntil(
            [this] {
                RecordingView* s = screen();
                return s && s->state() == RecordingView::State::setup &&
                       s->viewModel()->controller().audioWarmUpService();
            },
            30s);
    }
    // Only directories directly under the recordings folder count. The error_code overload makes a
    // missing folder give an empty list instead of throwing.
    std::vector<fs::path> recordingFolders() const {
        std::vector<fs::path> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(home.recordings(), error)) {
            if (entry.is_directory()) found.push_back(entry.path());
        }
        return found;
    }
};

bool hasDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

}  // namespace

TEST(RecordingScreenWiring, HeaderButtonsReachTheRootModel) {
    WiredShell shell;
    RecordingView* screen = shell.screen();
    ASSERT_NE(screen, nullptr) << "the recording mode shows the recording screen";

    QTest::mouseClick(screen->settingsButton(), Qt::LeftButton);
    EXPECT_TRUE(shell.model->showSettings());
    // Closes the overlay again so the Library click below lands with no overlay shown.
    shell.model->setShowSettings(false);

    // The count taken first lets the check below require exactly one new listing from the Library
    // click.
    const int listings = shell.fakes.listings;
    QTest::mouseClick(screen->libraryButton(), Qt::LeftButton);
    EXPECT_TRUE(shell.model->currentMode().is(AppMode::Kind::home));
    EXPECT_EQ(shell.fakes.listings, listings + 1) << "the library reloads its list";
    flushEvents();
    // Once deferred deletions run, the recording screen is gone and screen() gives null.
    EXPECT_EQ(shell.screen(), nullptr);
}

// The hand-off as the screen signals it, without a capture: the tray's stop asks the
// screen's controller (which has nothing to stop) and the window returns to the library.
TEST(RecordingScreenWiring, AStartedRecordingIsHandedToTheTrayAndBack) {
    WiredShell shell;
    RecordingView* screen = shell.screen();
    ASSERT_NE(screen, nullptr);
    // Emitting the signal by hand stands in for a real capture. The model counts as recording and
    // the fakes record one minimise.
    emit screen->recordingStarted(screen->viewModel());
    EXPECT_TRUE(shell.model->isRecording());
    EXPECT_EQ(shell.fakes.minimised, 1);

    // This handler is the tray item's stop. It restores the window once and returns to the
    // library.
    shell.model->statusBarStopHandler();
    EXPECT_FALSE(shell.model->isRecording());
    EXPECT_EQ(shell.fakes.restored, 1);
    EXPECT_TRUE(shell.model->currentMode().is(AppMode::Kind::home));

    // A screen gone before the tray's click: the click only finishes.
    shell.model->setCurrentMode(AppMode::recording());
    flushEvents();
    screen = shell.screen();
    ASSERT_NE(screen, nullptr);
    emit screen->recordingStarted(screen->viewModel());
    // Switching to the editor destroys the recording screen while the model still counts as
    // recording.
    shell.model->setCurrentMode(AppMode::editing(shell.home.recordings() / "elsewhere"));
    flushEvents();
    ASSERT_EQ(shell.screen(), nullptr);
    // With no screen left to ask, the stop only ends the recording state and goes home.
    shell.model->statusBarStopHandler();
    EXPECT_FALSE(shell.model->isRecording());
    EXPECT_TRUE(shell.model->currentMode().is(AppMode::Kind::home));

    // The screen's own end: a folder opens the editor on it.
    shell.model->setCurrentMode(AppMode::recording());
    flushEvents();
    screen = shell.screen();
    ASSERT_NE(screen, nullptr);
    emit screen->recordingStarted(screen->viewModel());
    const fs::path folder = shell.home.recordings() / "Recording_2026-01-01_10-00-00";
    // The editor opens on exactly the folder the screen reports, which need not exist on disk.
    emit screen->recordingFinished(folder);
    EXPECT_FALSE(shell.model->isRecording());
    EXPECT_EQ(shell.model->currentMode(), AppMode::editing(folder));
}

// A real recording of the test display through the wired screen, ended each way.
TEST(RecordingScreenWiring, RecordsAndEndsThroughTheTrayTheStopButtonOrTheLibrary) {
    if (!hasDisplay()) GTEST_SKIP() << "needs the test display (scripts/with-test-display)";
    enum class End { tray, stopButton, library };
    // Each way gets a fresh WiredShell, so the minimise and restore counts start at zero every
    // pass.
    for (End end : {End::tray, End::stopButton, End::library}) {
        // The trace shows 0 for the tray, 1 for the Stop button and 2 for Library.
        SCOPED_TRACE(static_cast<int>(end));
        WiredShell shell;
        ASSERT_TRUE(shell.ready()) << "no sources on the test display";
        RecordingView* screen = shell.screen();
        // The grab is saved only once, on the first pass.
        if (end == End::tray) saveGrab(shell.view.get(), "shell", "wired-recording");
        screen->pressRecord();
        ASSERT_TRUE(waitUntil([&] { return shell.model->isRecording(); }, 30s)) << "the recording was not handed over";
        EXPECT_TRUE(shell.model->currentMode().is(AppMode::Kind::recording));
        EXPECT_EQ(shell.fakes.minimised, 1);
        // The screen is not rebuilt while recording, because the mode stays recording.
        EXPECT_EQ(shell.screen(), screen);
        // Ending is delayed until more than a second has been recorded.
        ASSERT_TRUE(waitUntil([&] { return screen->viewModel()->elapsedTime() > 1.0; }, 20s));

        const int listings = shell.fakes.listings;
        switch (end) {
        case End::tray: shell.model->statusBarStopHandler(); break;
        case End::stopButton: QTest::mouseClick(screen->recordingContent()->stopButton(), Qt::LeftButton); break;
        case End::library: QTest::mouseClick(screen->libraryButton(), Qt::LeftButton); break;
        }
        // Every way of ending must bring the window back exactly once.
        ASSERT_TRUE(waitUntil([&] { return !shell.model->isRecording(); }, 30s)) << "the recording did not end";
        EXPECT_EQ(shell.fakes.restored, 1);

        const std::vector<fs::path> folders = shell.recordingFolders();
        ASSERT_EQ(folders.size(), 1u);
        // A finished recording folder holds both the video and its metadata.
        for (const char* name : {"video.mov", "metadata.json"}) {
            EXPECT_TRUE(fs::exists(folders[0] / name)) << name;
        }
        // Library goes home and reloads the list once. Tray and Stop both open the editor on the
        // new folder.
        if (end == End::library) {
            EXPECT_TRUE(shell.model->currentMode().is(AppMode::Kind::home));
            EXPECT_EQ(shell.fakes.listings, listings + 1);
        } else {
            EXPECT_EQ(shell.model->currentMode(), AppMode::editing(folders[0]));
        }
        flushEvents();
        EXPECT_EQ(qobject_cast<RecordingView*>(shell.view->currentScreen()), nullptr);
    }
}

// Quitting tears the screen down while it records: the recording is finished, not lost.
TEST(RecordingScreenWiring, TearingTheScreenDownWhileRecordingLeavesACompleteFolder) {
    if (!hasDisplay()) GTEST_SKIP() << "needs the test display (scripts/with-test-display)";
    WiredShell shell;
    ASSERT_TRUE(shell.ready());
    shell.screen()->pressRecord();
    ASSERT_TRUE(waitUntil([&] { return shell.model->isRecording(); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return shell.screen()->viewModel()->elapsedTime() > 1.0; }, 20s));
    // The folder is checked as soon as tearDownScreen returns, with no waiting, so the recording
    // must be finished inside the call.
    shell.view->tearDownScreen();
    const std::vector<fs::path> folders = shell.recordingFolders();
    ASSERT_EQ(folders.size(), 1u);
    for (const char* name : {"video.mov", "metadata.json"}) EXPECT_TRUE(fs::exists(folders[0] / name)) << name;
    auto metadata = loadRecordingMetadata(folders[0]);
    ASSERT_TRUE(metadata.ok());
    // More than one second was recorded before teardown, and 0.9 leaves a margin below that.
    EXPECT_GT(metadata->duration, 0.9);
}

// The wired window from the library through a recording to the editor and back: the
// library's "New Recording", three seconds of a person at work, Stop, the editor on the
// new folder, its "Library" button, and the library's card of the recording. Each
// wired screen is grabbed at 1280 × 800.
TEST(WiredWindow, LibraryRecordingEditorAndBackToTheCard) {
    if (!hasDisplay()) GTEST_SKIP() << "needs the test display (scripts/with-test-display)";
    TempHome home;
    ShellFakes fakes;
    SettingsManager settings;
    AppSettings defaults = settings.settings();
    defaults.defaultCameraEnabled = false;
    defaults.defaultAudioEnabled = true;
    settings.setSettings(defaults);
    InputMonitoringService::shared().setHelperPath(std::string(OSTRAVAL_BIN_DIR) + "/ZumiKeys");
    // A real recordings library replaces fakes.library(), so the final card comes from the folder
    // on disk.
    AppViewModel model(fakes.services(), makeRecordingsLibrary());
    NotificationViewModel notifications(
        NotificationViewModel::Options{"1.5", QString::fromStdString((home.root() / "notifications.ini").string())});
    auto view =
        std::make_unique<ContentView>(AppEnvironment{&model, &settings, &notifications}, wiredScreenFactories());
    view->resize(1280, 800);
    view->show();

    // Splash, then the library once the screen may be captured.
    ASSERT_TRUE(waitUntil([&] { return !fakes.probe.pending.empty(); }));
    fakes.probe.answer(true);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<HomeView*>(view->currentScreen()) != nullptr; }));
    auto* library = qobject_cast<HomeView*>(view->currentScreen());
    QTest::mouseClick(library->newRecordingButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<RecordingView*>(view->currentScreen()) != nullptr; }));
    auto* recording = qobject_cast<RecordingView*>(view->currentScreen());
    ASSERT_TRUE(waitUntil(
        [&] {
            return recording->state() == RecordingView::State::setup &&
                   recording->viewModel()->controller().audioWarmUpService();
        },
        30s));

    recording->pressRecord();
    ASSERT_TRUE(waitUntil([&] { return model.isRecording(); }, 30s));
    // Six moves from (300, 300), each 40 px right and 25 px down, end at (500, 425). They are 300
    // ms apart and followed by a click, so there is input during the recording.
    for (int i = 0; i < 6; ++i) {
        std::system(("xdotool mousemove " + std::to_string(300 + 40 * i) + " " + std::to_string(300 + 25 * i)).c_str());
        processEventsFor(300ms);
    }
    std::system("xdotool click 1");
    // Stop is pressed only after three seconds, which the editor check below depends on.
    ASSERT_TRUE(waitUntil([&] { return recording->viewModel()->elapsedTime() > 3.0; }, 20s));
    QTest::mouseClick(recording->recordingContent()->stopButton(), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return qobject_cast<EditorView*>(view->currentScreen()) != nullptr; }, 30s));
    ASSERT_TRUE(model.currentMode().is(AppMode::Kind::editing));
    const fs::path folder = model.currentMode().folder();
    EXPECT_TRUE(fs::exists(folder / "video.mov"));
    auto* editor = qobject_cast<EditorView*>(view->currentScreen());
    // A loaded duration above 2.5 seconds shows the editor read the new recording.
    ASSERT_TRUE(waitUntil([&] { return editor->viewModel()->duration() > 2.5; }, 30s))
        << "the editor loads the recording";
    processEventsFor(300ms);
    saveGrab(view.get(), "shell", "wired-editor");

    QTest::mouseClick(editor->libraryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<HomeView*>(view->currentScreen()) != nullptr; }));
    // The library lists just this one recording, and its url is the folder the editor opened.
    ASSERT_EQ(model.recordings().size(), 1u);
    EXPECT_EQ(model.recordings()[0].url, folder);
    library = qobject_cast<HomeView*>(view->currentScreen());
    EXPECT_TRUE(waitUntil([&] { return library->grid()->grid().count == 1; }));
    // The wait gives the card time to draw its picture before the grab.
    processEventsFor(500ms);  // the card's picture
    saveGrab(view.get(), "shell", "wired-home");

    // The view is destroyed before model, settings and notifications go out of scope, and its
    // deferred deletions are flushed.
    view.reset();
    flushEvents();
}
