// AppViewModel: the mode transitions of start-up, permission checks, the library
// button and the end of a recording; late probe answers; the hand-off of a recording
// to the tray item and back; the library's reload rules.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include "recording/recording_status_bar_service.h"
#include "shell_test_support.h"

namespace {

// Builds a RecordingItem with a fresh id for `folder`; the fake library matches its failing and
// deleted lists by that folder path.
RecordingItem item(const char* folder) { return RecordingItem{Uuid::generate(), folder, {}, 1.0}; }

// A model whose start-up probe has been answered "denied" and whose wait is over:
// it shows the permission screen and has listed nothing.
std::unique_ptr<AppViewModel> modelOnPermission(ShellFakes& fakes) {
    auto model = std::make_unique<AppViewModel>(fakes.services(), fakes.library());
    // The start-up probe is denied here; waitUntil then lets the model's wait run out until it
    // shows the permission screen.
    fakes.probe.answer(false);
    EXPECT_TRUE(waitUntil([&] { return model->currentMode() == AppMode::permission(); }));
    return model;
}

}  // namespace

TEST(AppMode, EqualityComparesKindAndEditedFolder) {
    EXPECT_EQ(AppMode::editing("/a"), AppMode::editing("/a"));
    EXPECT_NE(AppMode::editing("/a"), AppMode::editing("/b"));
    EXPECT_NE(AppMode::editing("/a"), AppMode::home());
    EXPECT_EQ(AppMode::splash(), AppMode());
    EXPECT_NE(AppMode::splash(), AppMode::permission());
}

// Each row builds a fresh model, puts it into `from`, fires one event and answers any probe that
// event raised. It then checks the mode reached, the library reloads the event caused and how many
// setup guides were opened.
TEST(AppViewModel, TransitionTable) {
    enum class Event { initialCheck, checkPermission, requestPermission, showLibrary, finishWithFolder, finishWithout };
    struct Case {
        const char* name;
        AppMode from;
        Event event;
        std::optional<bool> probe;  // the answer the event's probe gets
        AppMode to;
        int listings;  // reloads caused by the event
        int opened;    // setup guides opened
    };
    const AppMode editA = AppMode::editing("/rec/A");
    // The late rows show that a probe answer leaves the home, editing and recording modes as they
    // are and causes no reload, while a refused request still opens the guide.
    const Case cases[] = {
        {"start-up granted", AppMode::splash(), Event::initialCheck, true, AppMode::home(), 1, 0},
        {"start-up denied", AppMode::splash(), Event::initialCheck, false, AppMode::permission(), 0, 0},
        {"check again granted", AppMode::permission(), Event::checkPermission, true, AppMode::home(), 1, 0},
        {"check again denied", AppMode::permission(), Event::checkPermission, false, AppMode::permission(), 0, 0},
        {"request granted", AppMode::permission(), Event::requestPermission, true, AppMode::home(), 1, 0},
        {"request refused opens the guide", AppMode::permission(), Event::requestPermission, false,
         AppMode::permission(), 0, 1},
        {"late grant on the library", AppMode::home(), Event::checkPermission, true, AppMode::home(), 0, 0},
        {"late denial in the editor", editA, Event::checkPermission, false, editA, 0, 0},
        {"late denial while recording", AppMode::recording(), Event::requestPermission, false, AppMode::recording(), 0,
         1},
        {"editor's Library button", editA, Event::showLibrary, std::nullopt, AppMode::home(), 1, 0},
        {"recording's Library button", AppMode::recording(), Event::showLibrary, std::nullopt, AppMode::home(), 1, 0},
        {"stop with a folder", AppMode::recording(), Event::finishWithFolder, std::nullopt,
         AppMode::editing("/rec/new"), 0, 0},
        {"stop without a folder", AppMode::recording(), Event::finishWithout, std::nullopt, AppMode::home(), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFakes fakes;
        AppViewModel model(fakes.services(), fakes.library());
        ASSERT_EQ(fakes.probe.asked, 1);  // the start-up probe is asked at once
        if (c.event != Event::initialCheck) {
            model.setCurrentMode(c.from);
            // Answering the start-up probe now is late: it must not move the model.
            fakes.probe.answer(false);
            // Processes the queued answer now, so any wrong move by the late probe would show in
            // the check below.
            flushEvents();
        }
        ASSERT_EQ(model.currentMode(), c.from);
        // Reloads are counted from here, so a start-up listing is not charged to the event.
        const int listingsBefore = fakes.listings;

        switch (c.event) {
        case Event::initialCheck: break;
        case Event::checkPermission: model.checkPermission(); break;
        case Event::requestPermission: model.requestScreenRecordingPermission(); break;
        case Event::showLibrary: model.showLibrary(); break;
        case Event::finishWithFolder: model.finishRecording(std::filesystem::path("/rec/new")); break;
        case Event::finishWithout: model.finishRecording(std::nullopt); break;
        }
        // Rows without an answer must move the model through the event alone; rows with one answer
        // only after the event has asked.
        if (c.probe) fakes.probe.answer(*c.probe);
        // Up to two seconds are allowed for timed waits such as the splash delay; on failure the
        // message shows the mode reached.
        EXPECT_TRUE(waitUntil([&] { return model.currentMode() == c.to; }, std::chrono::seconds(2)))
            << model.currentMode().describe().toStdString();
        // A second flush and check confirm the model does not move past `to` once it arrives.
        flushEvents();
        EXPECT_EQ(model.currentMode(), c.to) << model.currentMode().describe().toStdString();
        EXPECT_EQ(fakes.listings - listingsBefore, c.listings);
        EXPECT_EQ(static_cast<int>(fakes.opened.size()), c.opened);
        // Every probe raised in the row has been answered, so none is left over for the next row.
        EXPECT_TRUE(fakes.probe.pending.empty());
    }
}

TEST(AppViewModel, SplashIsHeldThroughTheProbeAndTheWait) {
    ShellFakes fakes;
    // The 300 passed to services is the wait measured below against the time since the probe
    // answered.
    AppViewModel model(fakes.services(300), fakes.library());
    QSignalSpy modes(&model, &AppViewModel::currentModeChanged);
    flushEvents();
    EXPECT_EQ(model.currentMode(), AppMode::splash()) << "the probe has not answered";

    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    fakes.probe.answer(true);
    flushEvents();
    EXPECT_EQ(model.currentMode(), AppMode::splash()) << "the wait runs after the probe";
    ASSERT_TRUE(waitUntil([&] { return model.currentMode() == AppMode::home(); }));
    // 290 rather than 300 leaves room for timer coarseness.
    EXPECT_GE(sinceAnswer.elapsed(), 290);
    // The model goes from splash straight to home in a single change, after one listing.
    EXPECT_EQ(modes.count(), 1);
    EXPECT_EQ(fakes.listings, 1);
}

TEST(AppViewModel, RefusedRequestOpensTheSetupGuideOnceAndProbesAgain) {
    ShellFakes fakes;
    auto model = modelOnPermission(fakes);
    const int asked = fakes.probe.asked;
    // A request asks the probe again; its refusal then opens the guide once and keeps the
    // permission screen.
    model->requestScreenRecordingPermission();
    EXPECT_EQ(fakes.probe.asked, asked + 1);
    fakes.probe.answer(false);
    ASSERT_EQ(fakes.opened.size(), 1u);
    // The guide is a local file that exists on disk, opened at its "screen-recording" fragment.
    EXPECT_EQ(fakes.opened[0].fragment(), "screen-recording");
    EXPECT_TRUE(fakes.opened[0].isLocalFile());
    EXPECT_TRUE(QFileInfo(fakes.opened[0].toLocalFile()).isFile());
    EXPECT_EQ(model->currentMode(), AppMode::permission());
}

TEST(AppViewModel, StandardProbeGrabsTheXDisplayOffTheMainThread) {
    qtTestApp();
    struct Case {
        const char* display;  // null: the test display
        bool granted;
    };
    const QByteArray testDisplay = qgetenv("DISPLAY");
    // The test is skipped when no DISPLAY is set.
    if (testDisplay.isEmpty()) GTEST_SKIP() << "needs the test display (scripts/with-test-display)";
    // The first case uses the test display and must be granted; ":4711" must answer false.
    for (const Case c : {Case{nullptr, true}, Case{":4711", false}}) {
        SCOPED_TRACE(c.display ? c.display : "test display");
        qputenv("DISPLAY", c.display ? QByteArray(c.display) : testDisplay);
        QObject context;
        std::optional<bool> answer;
        Qt::HANDLE answeredOn = nullptr;
        AppViewModel::Services::standard().probe(&context, [&](bool granted) {
            answer = granted;
            answeredOn = QThread::currentThreadId();
        });
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.granted);
        // The callback must run on the calling thread, whichever thread did the grab.
        EXPECT_EQ(answeredOn, QThread::currentThreadId());
    }
    // Restores the test display for the tests that follow.
    qputenv("DISPLAY", testDisplay);
}

TEST(AppViewModel, RecordingHandOffAndBack) {
    ShellFakes fakes;
    AppViewModel model(fakes.services(), fakes.library());
    model.setCurrentMode(AppMode::recording());
    QObject recordingViewModel;
    int stops = 0;
    AppViewModel::FolderCompletion pendingStop;
    // The stop routine keeps the completion instead of calling it, so the test decides when the
    // stop ends.
    model.enterRecordingMode(&recordingViewModel, [&](AppViewModel::FolderCompletion done) {
        ++stops;
        pendingStop = std::move(done);
    });
    // With the fakes' default tray, entering recording minimises the window once and creates the
    // status bar service.
    EXPECT_EQ(fakes.minimised, 1);
    ASSERT_NE(model.statusBarService(), nullptr);
    EXPECT_TRUE(model.isRecording());
    EXPECT_EQ(model.currentMode(), AppMode::recording());

    // Two clicks on the tray item: one stop, one editor.
    QSignalSpy modes(&model, &AppViewModel::currentModeChanged);
    model.statusBarService()->stopRecording();
    // A second tray stop while the first is pending does not call the routine again.
    model.statusBarService()->stopRecording();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(fakes.restored, 0) << "the window comes back when the stop has ended";
    // Completing with a folder opens the editor in one mode change, drops the service and brings
    // the window back.
    pendingStop(std::filesystem::path("/rec/one"));
    EXPECT_EQ(model.currentMode(), AppMode::editing("/rec/one"));
    EXPECT_EQ(modes.count(), 1);
    EXPECT_EQ(model.statusBarService(), nullptr);
    EXPECT_FALSE(model.isRecording());
    EXPECT_EQ(fakes.restored, 1);
}

// Without a tray nothing but the window can stop the recording: it stays up.
TEST(AppViewModel, TheWindowIsMinimisedOnlyWhenATrayCanOfferStop) {
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "tray" : "no tray");
        ShellFakes fakes;
        fakes.trayAvailable = tray;
        AppViewModel model(fakes.services(), fakes.library());
        model.setCurrentMode(AppMode::recording());
        QObject recordingViewModel;
        model.enterRecordingMode(&recordingViewModel, [](AppViewModel::FolderCompletion done) { done(std::nullopt); });
        // The window is minimised only when a tray is available; in both cases the recording still
        // runs.
        EXPECT_EQ(fakes.minimised, tray ? 1 : 0);
        EXPECT_TRUE(model.isRecording());
        EXPECT_EQ(model.currentMode(), AppMode::recording()) << "the recording screen stays shown";
        model.finishRecording(std::filesystem::path("/rec/one"));
        EXPECT_EQ(model.currentMode(), AppMode::editing("/rec/one"));
        EXPECT_FALSE(model.isRecording());
    }
}

TEST(AppViewModel, StopWithoutAFolderOrWithoutItsViewModelLeadsToTheLibrary) {
    struct Case {
        const char* name;
        bool viewModelGoneBeforeClick;
        bool viewModelGoneDuringStop;
    };
    for (const Case c : {Case{"stop returns no folder", false, false}, Case{"view model gone", true, false},
                         Case{"view model destroyed mid-stop", false, true}}) {
        SCOPED_TRACE(c.name);
        ShellFakes fakes;
        AppViewModel model(fakes.services(), fakes.library());
        model.setCurrentMode(AppMode::recording());
        auto recordingViewModel = std::make_unique<QObject>();
        int stops = 0;
        AppViewModel::FolderCompletion pendingStop;
        model.enterRecordingMode(recordingViewModel.get(), [&](AppViewModel::FolderCompletion done) {
            ++stops;
            pendingStop = std::move(done);
        });
        // With the view model destroyed before the click, the tray's stop never calls the routine
        // (stops stays 0) and goes straight to the library.
        if (c.viewModelGoneBeforeClick) recordingViewModel.reset();
        model.statusBarService()->stopRecording();
        // Destroying the view model while the stop is pending ends the recording without its
        // completion being called.
        if (c.viewModelGoneDuringStop) recordingViewModel.reset();
        else if (pendingStop) pendingStop(std::nullopt);
        EXPECT_EQ(stops, c.viewModelGoneBeforeClick ? 0 : 1);
        EXPECT_EQ(model.currentMode(), AppMode::home());
        // Each case ends in the library after exactly one reload, with the service dropped and the
        // window restored.
        EXPECT_EQ(fakes.listings, 1);
        EXPECT_EQ(model.statusBarService(), nullptr);
        EXPECT_EQ(fakes.restored, 1);
        if (pendingStop) pendingStop(std::filesystem::path("/rec/late"));  // a late answer changes nothing
        EXPECT_EQ(model.currentMode(), AppMode::home());
    }
}

TEST(AppViewModel, ScreenStopFirstMakesTheTrayStopStale) {
    ShellFakes fakes;
    AppViewModel model(fakes.services(), fakes.library());
    model.setCurrentMode(AppMode::recording());
    QObject recordingViewModel;
    AppViewModel::FolderCompletion trayStop;
    model.enterRecordingMode(&recordingViewModel,
                             [&](AppViewModel::FolderCompletion done) { trayStop = std::move(done); });
    model.statusBarService()->stopRecording();
    // The screen's own stop finishes first, with a folder, while the tray's completion is still
    // held.
    model.finishRecording(std::filesystem::path("/rec/screen"));  // the recording screen's own stop
    ASSERT_TRUE(trayStop);
    // The tray's later empty answer must neither send the model to the library nor reload it.
    trayStop(std::nullopt);  // the tray's stop answers later, with nothing left to stop
    EXPECT_EQ(model.currentMode(), AppMode::editing("/rec/screen"));
    EXPECT_EQ(fakes.listings, 0);
}

TEST(AppViewModel, StopForExitRunsTheNormalStopAndKeepsTheMode) {
    ShellFakes fakes;
    AppViewModel model(fakes.services(), fakes.library());
    int exits = 0;
    // With nothing recording, the exit callback runs at once.
    model.stopRecordingForExit([&] { ++exits; });
    EXPECT_EQ(exits, 1) << "nothing to stop";

    model.setCurrentMode(AppMode::recording());
    QObject recordingViewModel;
    int stops = 0;
    AppViewModel::FolderCompletion pendingStop;
    model.enterRecordingMode(&recordingViewModel, [&](AppViewModel::FolderCompletion done) {
        ++stops;
        pendingStop = std::move(done);
    });
    model.statusBarService()->stopRecording();  // a tray stop already runs when quitting
    // Exit requests while a tray stop runs start no second stop and call nothing back yet.
    model.stopRecordingForExit([&] { ++exits; });
    model.stopRecordingForExit([&] { ++exits; });
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(exits, 1);
    pendingStop(std::filesystem::path("/rec/quit"));
    // Both waiting callbacks run when the stop completes, taking exits from 1 to 3.
    EXPECT_EQ(exits, 3);
    EXPECT_EQ(model.currentMode(), AppMode::recording()) << "no editor is opened on the way out";
    EXPECT_EQ(model.statusBarService(), nullptr);
}

TEST(AppViewModel, LibraryOperationsReloadAsTheRulesSay) {
    ShellFakes fakes;
    fakes.items = {item("/rec/a"), item("/rec/b"), item("/rec/c")};
    AppViewModel model(fakes.services(), fakes.library());
    QSignalSpy changes(&model, &AppViewModel::recordingsChanged);
    model.loadRecordings();
    ASSERT_EQ(model.recordings().size(), 3u);

    // Batch delete goes past the failing second item, reloads once, reports the first error.
    fakes.failing = {"/rec/b"};
    const auto items = model.recordings();
    int before = fakes.listings;
    auto batch = model.deleteRecordings(items);
    ASSERT_FALSE(batch.ok());
    EXPECT_NE(batch.error().find("/rec/b"), std::string::npos);
    // All three deletes are attempted in order even though /rec/b fails.
    EXPECT_EQ(fakes.deleted, (std::vector<std::filesystem::path>{"/rec/a", "/rec/b", "/rec/c"}));
    EXPECT_EQ(fakes.listings, before + 1);
    // After the single reload only /rec/b remains.
    ASSERT_EQ(model.recordings().size(), 1u);

    // An empty batch still reloads.
    before = fakes.listings;
    EXPECT_TRUE(model.deleteRecordings({}).ok());
    EXPECT_EQ(fakes.listings, before + 1);

    // A failed single delete or rename leaves the list as it was: no reload.
    before = fakes.listings;
    // The remaining item is still /rec/b, which fails, so neither call reloads.
    EXPECT_FALSE(model.deleteRecording(model.recordings()[0]).ok());
    EXPECT_FALSE(model.renameRecording(model.recordings()[0], "new").ok());
    EXPECT_EQ(fakes.listings, before);

    fakes.failing.clear();
    // With failures cleared the rename succeeds and reloads, and /rec/b is listed as /rec/new.
    ASSERT_TRUE(model.renameRecording(model.recordings()[0], "new").ok());
    EXPECT_EQ(fakes.listings, before + 1);
    EXPECT_EQ(model.recordings()[0].url, std::filesystem::path("/rec/new"));
    // Each reload, the first load included, emitted recordingsChanged exactly once.
    EXPECT_EQ(changes.count(), fakes.listings);
}

TEST(AppViewModel, WithoutALibraryTheListIsEmptyAndChangesFailNamingTheFolder) {
    ShellFakes fakes;
    // With a null library, listing yields nothing and a change fails with an error that names the
    // folder.
    AppViewModel model(fakes.services(), nullptr);
    model.loadRecordings();
    EXPECT_TRUE(model.recordings().empty());
    auto result = model.deleteRecording(item("/rec/x"));
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("/rec/x"), std::string::npos);
}
