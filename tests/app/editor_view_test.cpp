/*
 * Drives an EditorView built on a fake player factory and a scripted export chooser, and checks
 * its layout, that clicks reach the EditorViewModel, where the export card sits, and what the
 * notice line under the top bar says. The fixture and each FakeChooser share one ChooserScript, so
 * a test can leave the save dialog pending and answer it later with pending(). Each test must call
 * openView, after writing project.json if it needs a particular project, before it touches view_
 * or model(). The last two tests build screens through wiredScreenFactories and an AppViewModel,
 * checking that a recording notice reaches the next screen once and that the library and settings
 * buttons go through the app model.
 */
#include "app/editor_view.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "../editor/editor_test_support.h"
#include "../export_ui/export_ui_test_support.h"
#include "app/core/app_view_model.h"
#include "app/library/home_view.h"
#include "app/library/home_view_model.h"
#include "app/screen_wiring.h"
#include "editor/preview_canvas.h"
#include "editor/transport_bar.h"
#include "editor_panels/keyframe_properties_view.h"
#include "editor_panels/sidebar_tab.h"
#include "editor_panels/timeline_view.h"
#include "export_ui/export_overlay_view.h"
#include "export_ui/export_view_model.h"
#include "model/size_limits.h"
#include "shell_test_support.h"
#include "ui/animation.h"
#include "ui/dark_theme.h"
#include "ui/fonts.h"
#include "ui/plain_button.h"
#include "ui/segmented_row.h"

using namespace editor_test;

namespace {

// Builds a 1920×1080 checkerboard of 120-pixel squares, so grabs show where cropping and zooming
// fall. For example, pixel (130, 10) gives 130/120 + 10/120 = 1, which is odd, so it is light
// grey.
QImage screenFrame() {
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const bool grid = (x / 120 + y / 120) % 2 == 0;
            line[x] = grid ? qRgb(40, 90, 160) : qRgb(220, 225, 230);
        }
    }
    return frame;
}

class EditorViewTest : public EditorTest {
protected:
    // The dark theme keeps grabs in one look, and disabled animations let geometry settle within
    // flushEvents. With answersAtOnce false, the chooser holds its dialog open until the test
    // calls script_->pending.
    void SetUp() override {
        EditorTest::SetUp();
        applyDarkTheme(qtTestApp());
        Animations::setEnabled(false);
        script_ = std::make_shared<export_ui_test::ChooserScript>();
        script_->answersAtOnce = false;
    }
    // Opens the editor on the folder as it is now (write project.json first to change it).
    void openView() {
        // The old view goes first, so no second editor holds the folder open; a second editor on
        // an open folder refuses to save (see the last EditorViewTest).
        view_.reset();
        // A fresh factory makes screen() refer to the player of the view about to be built.
        factory_ = FakePlayerFactory();
        view_ = std::make_unique<EditorView>(folder_, factory_.factory(),
                                             std::make_unique<export_ui_test::FakeChooser>(script_));
        view_->resize(1280, 800);
        view_->show();
        // The fake video lasts 10 s at 1920×1080. The later expectations rest on this: 7.5 s at
        // three quarters of the track, and 10 − 1.5 after a cut.
        screen()->finishLoading(10, QSize(1920, 1080));
        screen()->showFrame(screenFrame());
        flushEvents();
    }
    // The view is destroyed while the base fixture's folder still exists, and animations are
    // turned back on for later tests.
    void TearDown() override {
        view_.reset();
        Animations::setEnabled(true);
        EditorTest::TearDown();
    }
    EditorViewModel& model() { return *view_->viewModel(); }
    void grab(const QString& state) {
        flushEvents();
        saveGrab(*view_, "editor", state);
    }

    std::shared_ptr<export_ui_test::ChooserScript> script_;
    std::unique_ptr<EditorView> view_;
};

// The sidebar keeps its width, and the track gets what remains after the sidebar and 32 more
// pixels: 1280 − 300 − 32 = 948. At 320 wide nothing is left and the width clamps to 0.
TEST_F(EditorViewTest, SidebarKeepsItsWidthAsTheWindowNarrows) {
    openView();
    struct Case {
        int width;
        double trackWidth;
    };
    for (const Case c : {Case{1280, 1280 - 300 - 32}, Case{600, 600 - 300 - 32}, Case{320, 0}}) {
        view_->resize(c.width, 800);
        flushEvents();
        EXPECT_EQ(view_->sidebar()->width(), EditorView::kSidebarWidth) << c.width;
        EXPECT_NEAR(view_->timeline()->trackWidth(), c.trackWidth, 1.0) << c.width;
        EXPECT_EQ(view_->timeline()->height(), TimelineView::kHeight);
    }
    // NaN or too narrow a width yields a zero track width rather than a negative or NaN one.
    EXPECT_EQ(timeline::bands(std::nan("")).trackWidth, 0);
    EXPECT_EQ(timeline::bands(20).trackWidth, 0);
}

// The canvas mode is view state only, so switching it must not change project.json.
TEST_F(EditorViewTest, RawAndPreviewLeaveTheProjectFileAlone) {
    openView();
    // The editor writes the file once on opening. The comparison starts from that save, not from
    // the written fixture.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(projectFile()); }));  // the opening's save
    const std::string before = readText(projectFile());
    SegmentedRow* modes = view_->canvasModeSwitch();
    QTest::mouseClick(modes, Qt::LeftButton, {}, modes->optionRect(0).center().toPoint());
    EXPECT_EQ(model().canvasMode(), CanvasMode::raw);
    EXPECT_EQ(modes->selectedIndex(), 0);
    QTest::mouseClick(modes, Qt::LeftButton, {}, modes->optionRect(1).center().toPoint());
    EXPECT_EQ(model().canvasMode(), CanvasMode::preview);
    EXPECT_EQ(modes->selectedIndex(), 1);
    // Chosen or not, "Raw" and "Preview" are semibold; only the colour marks the choice.
    for (int option : {0, 1}) {
        EXPECT_EQ(modes->optionFont(option).weight(), Fonts::system(11, Fonts::Weight::Semibold).weight()) << option;
    }
    // This waits past the autosave delay, so a save scheduled by either click would have landed
    // before the bytes are compared.
    QTest::qWait(EditorViewModel::kAutosaveDelayMs + 200);
    EXPECT_EQ(readText(projectFile()), before);
}

TEST_F(EditorViewTest, TransportAndTimelineReachTheModel) {
    openView();
    TransportBar* bar = view_->transportBar();
    // One click adds one keyframe at the current time, and the timeline's values mirror the
    // model's list.
    QTest::mouseClick(bar->keyframeButton(), Qt::LeftButton);
    ASSERT_EQ(model().project().keyframes.size(), 1u);
    EXPECT_EQ(view_->timeline()->values().keyframes, model().project().keyframes);

    // A click on the keyframe track seeks there (and the transport shows it).
    TimelineView* timeline = view_->timeline();
    const QRectF track = timeline->keyframeTrackRect();
    // Three quarters across a 10 s track is 7.5 s. Three pixels above the bottom stays inside the
    // keyframe track.
    QTest::mouseClick(timeline, Qt::LeftButton, {},
                      QPointF(track.left() + track.width() * 0.75, track.bottom() - 3).toPoint());
    flushEvents();
    EXPECT_NEAR(model().currentTime(), 7.5, 0.2);
    EXPECT_NEAR(timeline->values().currentTime, model().currentTime(), 1e-9);

    // Marking a cut from the bar shows in the timeline.
    QTest::mouseClick(bar->cutButton(), Qt::LeftButton);
    EXPECT_TRUE(model().isMarkingCut());
    EXPECT_EQ(timeline->values().cutStartMarker, model().cutStartMarker());
    model().seek(9.0);
    flushEvents();
    grab("marking_cut");
    QTest::mouseClick(bar->cutButton(), Qt::LeftButton);
    EXPECT_FALSE(model().isMarkingCut());
    EXPECT_EQ(timeline->values().trimState.cutSegments.size(), 1u);
    EXPECT_NEAR(model().effectiveDuration(), 10 - 1.5, 0.2);
}

TEST_F(EditorViewTest, ExportCardFloatsAboveTheCanvasBottomAndLibraryAndSettingsSignal) {
    openView();
    QSignalSpy library(view_.get(), &EditorView::libraryRequested);
    QSignalSpy settings(view_.get(), &EditorView::settingsRequested);
    EXPECT_FALSE(view_->exportCard()->isVisible());
    // A second click while the dialog is still pending must not ask again; script_->asked counts
    // the requests.
    QTest::mouseClick(view_->transportBar()->exportButton(), Qt::LeftButton);
    QTest::mouseClick(view_->transportBar()->exportButton(), Qt::LeftButton);
    EXPECT_EQ(script_->asked, 1);  // one dialog
    ASSERT_TRUE(view_->exportCard()->isVisible());
    // cardRect is in the card widget's own coordinates. Shifting it by pos() puts it in the parent
    // area's coordinates for the spacing checks.
    const QRectF card = view_->exportCard()->cardRect().translated(view_->exportCard()->pos());
    const QWidget* area = view_->exportCard()->parentWidget();
    EXPECT_NEAR(area->height() - card.bottom(), EditorView::kCardBottomSpace, 1.0);
    EXPECT_NEAR(card.center().x(), area->width() / 2.0, 1.0);
    grab("card_exporting");
    script_->pending(std::nullopt);  // the dialog cancelled
    EXPECT_FALSE(view_->exportCard()->isVisible());
    EXPECT_FALSE(view_->exportViewModel()->isExporting());

    // An export of a folder without video fails and says why on the card.
    script_->answersAtOnce = true;
    script_->answer = home_.root() / "out.mp4";
    QTest::mouseClick(view_->transportBar()->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view_->exportViewModel()->error().has_value(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(view_->exportCard()->isVisible());
    // A failed export leaves no output file behind.
    EXPECT_FALSE(fs::exists(home_.root() / "out.mp4"));
    grab("card_failed");

    QTest::mouseClick(view_->libraryButton(), Qt::LeftButton);
    QTest::mouseClick(view_->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(library.size(), 1);
    EXPECT_EQ(settings.size(), 1);
}

TEST_F(EditorViewTest, ClickBesideTheExportCardReachesTheCanvas) {
    openView();
    QTest::mouseClick(view_->transportBar()->exportButton(), Qt::LeftButton);  // the dialog stays open
    ASSERT_TRUE(view_->exportCard()->isVisible());
    // A selected keyframe makes a canvas click add a waypoint, so the waypoint count shows whether
    // a click reached the canvas.
    model().addKeyframe();
    ASSERT_EQ(model().project().keyframes.size(), 1u);
    model().selectKeyframe(model().project().keyframes[0].id);
    const auto waypoints = [&] { return model().project().keyframes[0].waypoints.size(); };

    // In the view's coordinates: the card, and points beside it on the video.
    const QRectF card =
        view_->exportCard()->cardRect().translated(view_->exportCard()->mapTo(view_.get(), QPoint(0, 0)));
    struct Case {
        const char* name;
        QPointF at;
        size_t waypointsAfter;
    };
    const Case cases[] = {
        {"on the card", QPointF(card.left() + 20, card.top() + 8), 0},
        {"left of the card, on its shadow", QPointF(card.left() - 12, card.center().y()), 1},
        {"above the card, on its shadow", QPointF(card.center().x() + 60, card.top() - 10), 2},
    };
    for (const Case& c : cases) {
        // As the window delivers a click: to the topmost widget under the pointer.
        QWidget* under = view_->childAt(c.at.toPoint());
        ASSERT_EQ(under, view_->exportCard()) << c.name;
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(view_.get(), c.at.toPoint()));
        EXPECT_EQ(waypoints(), c.waypointsAfter) << c.name;
    }
    // This cancels the pending dialog so the test ends with no export open.
    script_->pending(std::nullopt);
}

TEST_F(EditorViewTest, BackgroundStylesRawAndZoomedGrabs) {
    struct Style {
        const char* name;
        BackgroundStyle style;
    };
    for (const Style s :
         {Style{"background_black", BackgroundStyle::solidBlack},
          Style{"background_white", BackgroundStyle::solidWhite},
          Style{"background_custom", BackgroundStyle::solidCustom},
          Style{"background_gradient", BackgroundStyle::gradient}, Style{"background_blur", BackgroundStyle::blur},
          Style{"background_wallpaper", BackgroundStyle::wallpaper}}) {
        EditProject project;
        project.appearanceSettings.backgroundStyle = s.style;
        project.appearanceSettings.padding = 0.06;
        project.appearanceSettings.shadowEnabled = true;
        // The view is destroyed before writing, so no open editor is left to save over the written
        // file.
        view_.reset();
        writeProject(project);
        openView();
        grab(QString::fromLatin1(s.name));
    }
    EditProject project;
    project.appearanceSettings.backgroundStyle = BackgroundStyle::gradient;
    ZoomKeyframe k;
    k.timestamp = 0;
    k.endTime = 5;
    // The zoom rectangle is the centre half of the 1920×1080 frame. It covers 0–5 s with no
    // transition, so at 1 s the crop width is exactly 960.
    k.rect = Rect(480, 270, 960, 540);
    k.transitionDuration = 0;
    project.keyframes = {k};
    view_.reset();
    writeProject(project);
    openView();
    model().seek(1.0);
    grab("zoomed");
    EXPECT_NEAR(view_->canvas()->placement().crop.width(), 960, 1e-6);
    // Raw mode ignores zoom, so the crop returns to the whole frame.
    QTest::mouseClick(view_->canvasModeSwitch(), Qt::LeftButton, {},
                      view_->canvasModeSwitch()->optionRect(0).center().toPoint());
    grab("raw_with_overlay");
    EXPECT_EQ(view_->canvas()->placement().crop, Rect(0, 0, 1920, 1080));
}

TEST_F(EditorViewTest, InspectorInTheSidebarEditsTheProjectTheCanvasShows) {
    openView();
    KeyframePropertiesView* inspector = view_->inspector();
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->parentWidget(), view_->sidebar());
    EXPECT_EQ(inspector->selectedTab(), SidebarTab::zoom);
    // One pixel is left for the sidebar's border line.
    EXPECT_EQ(inspector->width(), EditorView::kSidebarWidth - 1);  // beside the border line

    // A custom 4:3 output from the Export tab: the canvas takes its shape.
    inspector->selectTab(SidebarTab::export_);
    OutputSettings output = model().project().outputSettings;
    // 1000×750 is 4:3, and the canvas rectangle takes that ratio.
    output.resolution = Size{1000, 750};
    output.fps = 48;
    model().setOutputSettings(output);
    flushEvents();
    const QRectF canvas = view_->canvas()->canvasRect();
    EXPECT_NEAR(canvas.width() / canvas.height(), 4.0 / 3.0, 0.01);
    grab("custom_settings");
}

TEST_F(EditorViewTest, ALineUnderTheTopBarSaysWhyEditsAreNotSavedAndHowTheRecordingEnded) {
    openView();
    QLabel* line = view_->noticeLine();
    EXPECT_FALSE(line->isVisible());

    // project.json cannot be replaced: every save fails until it can.
    fs::remove(projectFile());
    fs::create_directory(projectFile());
    model().addKeyframe();
    flushEvents();
    EXPECT_TRUE(line->isVisible());
    const QString saveLine =
        QStringLiteral("Changes cannot be saved: ") + QString::fromLocal8Bit(std::strerror(EISDIR));
    EXPECT_EQ(line->text(), saveLine);
    EXPECT_EQ(line->toolTip().toStdString(), model().saveProblem().value_or(""));
    EXPECT_LT(line->geometry().bottom(), view_->canvas()->mapTo(view_.get(), QPoint(0, 0)).y() + 1)
        << "the line sits above the canvas";
    grab("save_problem");

    const QString notice = QStringLiteral(
        "The recording stopped because the disk holding /home/user/Videos/Ostraval/Recording_2026-01-01_10-00-00 is "
        "full. The 1:13 recorded until then are kept.");
    view_->setRecordingNotice(notice);
    flushEvents();
    // The recording notice comes first and the save problem follows on its own line.
    EXPECT_EQ(line->text(), notice + QLatin1Char('\n') + saveLine);
    grab("recording_notice_and_save_problem");

    // A save that succeeds takes its line away; the recording's notice stays.
    fs::remove(projectFile());
    model().setTrimIn(1);
    flushEvents();
    EXPECT_EQ(line->text(), notice);
    EXPECT_TRUE(line->toolTip().isEmpty());
    EXPECT_EQ(storedProject().keyframes.size(), 1u);
}

TEST_F(EditorViewTest, TheLineSaysWhenTheProjectWasCutAtOpeningAndWhereTheOriginalIsKept) {
    EditProject project;
    // This writes one keyframe more than the limit. The keyframes start 0.5 ms apart and each
    // lasts 0.4 ms, so none overlap. The expected text gives 10001 found and 10000 kept.
    for (std::size_t i = 0; i < kMaxKeyframes + 1; ++i) {
        ZoomKeyframe keyframe;
        keyframe.timestamp = double(i) / 2000;
        keyframe.endTime = keyframe.timestamp + 0.0004;
        project.keyframes.push_back(keyframe);
    }
    writeProject(project);
    openView();
    QLabel* line = view_->noticeLine();
    EXPECT_TRUE(line->isVisible());
    std::string kept;
    for (const auto& entry : fs::directory_iterator(folder_))
        if (entry.path().filename().string().rfind("project.json.uncut-", 0) == 0) kept = entry.path().filename();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(line->text().toStdString(),
              "This project was cut to the editor's limits: it holds 10001 zoom keyframes; only the first 10000 "
              "are kept (the limit of zoom keyframes). The original is kept in the recording's folder as \"" +
                  kept + "\".");
    grab("project_cut_at_opening");
    // Saves go on; the line stays for as long as the screen is open.
    model().setTrimIn(1);
    flushEvents();
    EXPECT_TRUE(line->isVisible());
    EXPECT_FALSE(model().saveProblem().has_value());
}

TEST_F(EditorViewTest, TheLineSaysWhichFilesCouldNotBeReadAtOpening) {
    // The project is cut off in the middle of its JSON and the metadata is empty. Both are
    // reported, one sentence group per line, and only the project has a kept copy.
    writeText(projectFile(), R"({"recordingPath":)");
    writeText(folder_ / "metadata.json", "");
    openView();
    QLabel* line = view_->noticeLine();
    EXPECT_TRUE(line->isVisible());
    const auto broken = brokenFiles(folder_);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(line->text().toStdString(),
              "This project could not be read: project.json is cut short. The editor opened a new one in its place. "
              "The original is kept in the recording's folder as \"" +
                  broken[0] +
                  "\".\nThe pointer, clicks and keys of this recording could not be read: metadata.json is empty. "
                  "The editor and the export show the recording without them.");
    grab("files_unreadable_at_opening");
}

TEST_F(EditorViewTest, ASecondEditorOfAnOpenRecordingSaysItSavesNothing) {
    openView();
    FakePlayerFactory players;
    // The second editor has its own players but opens the folder view_ already holds.
    EditorView second(folder_, players.factory(), std::make_unique<export_ui_test::FakeChooser>(script_));
    second.resize(1280, 800);
    second.show();
    players.screen()->finishLoading(10, QSize(1920, 1080));
    flushEvents();
    EXPECT_TRUE(second.noticeLine()->isVisible());
    EXPECT_EQ(second.noticeLine()->text(),
              QStringLiteral("Changes cannot be saved: this recording is open in another copy of Ostraval"));
    saveGrab(second, "editor", "open_in_another_copy");
    // The first editor keeps saving, so its line stays hidden.
    EXPECT_FALSE(view_->noticeLine()->isVisible());
}

// The notice of a recording that broke off is shown once, by the screen that
// follows the stop: the kept recording's editor, or the library's Error alert.
TEST(EditorScreenWiring, TheStopsNoticeGoesToTheNextScreenOnce) {
    qtTestApp();
    TempHome home;
    const fs::path folder = home.recordings() / "Recording_2026-01-01_10-00-00";
    fs::create_directories(folder);
    ShellFakes fakes;
    AppViewModel app(fakes.services(), fakes.library());
    // Only the app model is supplied; the other two environment pointers are null.
    const AppEnvironment env{&app, nullptr, nullptr};

    app.setRecordingNotice(QStringLiteral("kept"));
    {
        std::unique_ptr<QWidget> screen(wiredScreenFactories().editing(env, folder));
        auto* editor = dynamic_cast<EditorView*>(screen.get());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->noticeLine()->text(), QStringLiteral("kept"));
    }
    {
        std::unique_ptr<QWidget> screen(wiredScreenFactories().editing(env, folder));
        EXPECT_TRUE(dynamic_cast<EditorView*>(screen.get())->noticeLine()->text().isEmpty()) << "shown once";
    }
    app.setRecordingNotice(QStringLiteral("Nothing was recorded: the disk holding /r is full."));
    // With a notice pending, the home screen shows it as the library's error message and consumes
    // it, so takeRecordingNotice afterwards finds nothing.
    std::unique_ptr<QWidget> screen(wiredScreenFactories().home(env));
    auto* library = dynamic_cast<HomeView*>(screen.get());
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(waitUntil([&] { return library->viewModel()->errorMessage().has_value(); }));
    EXPECT_EQ(*library->viewModel()->errorMessage(),
              QStringLiteral("Nothing was recorded: the disk holding /r is full."));
    EXPECT_FALSE(app.takeRecordingNotice().has_value());
}

// The shell's editor: "Library" shows the library (home first, then the list read),
// the gear the settings overlay.
TEST(EditorScreenWiring, LibraryAndSettingsGoThroughTheAppViewModel) {
    qtTestApp();
    TempHome home;
    const fs::path folder = home.recordings() / "Recording_2026-01-01_10-00-00";
    fs::create_directories(folder);
    ShellFakes fakes;
    AppViewModel app(fakes.services(), fakes.library());
    app.setCurrentMode(AppMode::editing(folder));
    std::unique_ptr<QWidget> screen(wiredScreenFactories().editing(AppEnvironment{&app, nullptr, nullptr}, folder));
    auto* editor = dynamic_cast<EditorView*>(screen.get());
    ASSERT_NE(editor, nullptr);
    // This records the listing count before the click. Returning to the library must switch the
    // mode to home and then read the list again, which raises the count.
    const int listed = fakes.listings;
    QTest::mouseClick(editor->settingsButton(), Qt::LeftButton);
    EXPECT_TRUE(app.showSettings());
    QTest::mouseClick(editor->libraryButton(), Qt::LeftButton);
    EXPECT_TRUE(app.currentMode().is(AppMode::Kind::home));
    EXPECT_TRUE(waitUntil([&] { return fakes.listings > listed; }));
}

}  // namespace
