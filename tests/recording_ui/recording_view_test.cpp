/*
 * Widget tests of the recording screen that capture nothing. A fixture builds a RecordingView
 * whose controller is given a display name it cannot list, then tests write displays, windows,
 * devices and states straight into the view model and check what the screen shows. The tests cover
 * the states loading, setup, countingDown and recording, the source cards and tabs, the device
 * groups and their pop-up lists, the input-monitoring banner, the animations, and a start that
 * fails. The pure geometry helpers and the elapsed-time formatter are checked with tables of
 * cases. Many tests also save grabs of what they show.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/settings_manager.h"
#include "recording/countdown_overlay_service.h"
#include "recording/input_monitoring_service.h"
#include "recording/recording_view_model.h"
#include "recording_ui/control_bar.h"
#include "recording_ui/countdown_overlay_view.h"
#include "recording_ui/countdown_content.h"
#include "recording_ui/countdown_headline.h"
#include "recording_ui/keystroke_banner.h"
#include "recording_ui/marked_button.h"
#include "recording_ui/recording_content.h"
#include "recording_ui/recording_view.h"
#include "recording_ui/recording_view_geometry.h"
#include "recording_ui/source_picker.h"
#include "ui/plain_button.h"
#include "ui/theme.h"
#include "../model/temp_home.h"
#include "../ui/widget_test_support.h"
#include "../recording/recording_test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Only x, width and height are set; every other field keeps its default, including y.
XMonitor monitor(int x, int width, int height) {
    XMonitor m;
    m.x = x;
    m.width = width;
    m.height = height;
    return m;
}

// Every window is marked on screen. An empty application name or title lets tests reach the
// picker's fallbacks.
XWindowInfo window(std::string application, std::string title, int width = 800, int height = 600) {
    XWindowInfo w;
    w.applicationName = std::move(application);
    w.title = std::move(title);
    w.width = width;
    w.height = height;
    w.isOnScreen = true;
    return w;
}

// A picture standing in for a thumbnail: a gradient with a bright frame.
QImage fakeThumbnail(int width, int height, QColor colour) {
    // RGB32 has no alpha. The gradient runs corner to corner from half the colour's brightness to
    // the colour, and the 6 px white frame, inset by 3 px, lies inside the image.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, colour.darker(200));
    gradient.setColorAt(1, colour);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawRect(image.rect().adjusted(3, 3, -3, -3));
    return image;
}

// A screen whose controller finds no X display, so nothing it lists replaces
// what a test sets; tests write the controller's fields directly.
struct ScreenFixture {
    // Initialising app first makes a QApplication exist before any widget member is built. The
    // view comes last, after the settings and recordings folder it is built from.
    QApplication& app = uiTestApp();
    TempHome home;
    recording_test::RecordingsFolder recordings;
    SettingsManager settings;
    RecordingView view;

    using Adjustment = std::function<void(RecordingEnvironment&, const fs::path& recordings)>;
    static RecordingEnvironment environment(const fs::path& folder, const Adjustment& adjust) {
        RecordingEnvironment e = recording_test::testEnvironment(folder);
        e.displayName = ":9999";
        // A 60 000 ms tick holds the countdown at its first number for a minute, so tests see
        // "Starting in 5..." and end the countdown themselves.
        e.countdownTickMs = 60'000;
        e.hasCompositingManager = [] { return true; };  // the full-area veil
        // The adjustment runs after the defaults, so it can replace any of them, as the
        // failed-start test does with the tick and the directory creation.
        if (adjust) adjust(e, folder);
        return e;
    }

    explicit ScreenFixture(const Adjustment& adjust = {}) : view(settings, environment(recordings.path(), adjust)) {
        uiTestApp();
        view.resize(960, 640);
        view.show();
        processEventsFor(50ms);  // the failed listing is printed and done
    }
    RecordingViewModel& vm() { return *view.viewModel(); }
    // Fills the model with two displays, the second at x 1920 and 1512×982, and a thumbnail for
    // display 0 only. It adds three windows, the second with no name or title, with thumbnails for
    // windows 0 and 1. It also adds two microphones and two cameras, with camera and audio on.
    void withSources() {
        vm().setAvailableDisplays({monitor(0, 1920, 1080), monitor(1920, 1512, 982)});
        vm().setDisplayThumbnails({{0, fakeThumbnail(640, 360, QColor(40, 110, 200))}});
        vm().setAvailableWindows({window("firefox", "Ostraval — Documentation"), window("", "", 800, 400),
                                  window("gnome-terminal", "", 700, 500)});
        vm().setWindowThumbnails(
            {{0, fakeThumbnail(640, 480, QColor(200, 120, 40))}, {1, fakeThumbnail(640, 160, QColor(60, 160, 90))}});
        vm().setAvailableMicrophones({{"sine", "Sine Source"}, {"usb", "USB Microphone"}});
        vm().setAvailableCameras({{"/dev/video0", "Integrated Camera"}, {"/dev/video2", "USB Camera"}});
        vm().setCameraAvailable(true);
        vm().setCameraEnabled(true);
        vm().setAudioEnabled(true);
        // The short event pass lets the screen rebuild its cards before the tests look at them.
        processEventsFor(20ms);
    }
};

}  // namespace

TEST(RecordingView, ElapsedTimeIsTruncatedToTenths) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00.0"}, {59.99, "00:59.9"}, {75.38, "01:15.3"}, {599.99, "09:59.9"}, {6000, "100:00.0"}};
    for (const Case& c : cases) EXPECT_EQ(RecordingView::formatElapsed(c.seconds), QString(c.text)) << c.seconds;
}

TEST(RecordingView, CardsShareTheRowAndWindowColumnsAdapt) {
    using namespace RecordingGeometry;
    struct RowCase {
        int count;
        double width;
        double expected;
    };
    // One or two cards are capped at 360. From three on, the row shares the width minus 48 and 12
    // for each gap: three cards give (960 − 48 − 24) / 3 = 296, and six give (960 − 48 − 60) / 6 =
    // 142.
    for (const RowCase& c : {RowCase{1, 960, 360}, RowCase{2, 960, 360}, RowCase{3, 960, (960 - 48 - 24) / 3.0},
                             RowCase{6, 960, (960 - 48 - 60) / 6.0}}) {
        EXPECT_DOUBLE_EQ(displayCardWidth(c.count, c.width), c.expected) << c.count << " cards";
    }
    struct GridCase {
        double width;
        int columns;
    };
    for (const GridCase& c :
         {GridCase{300, 1}, GridCase{48 + 340 + 14 + 339, 1}, GridCase{48 + 340 + 14 + 340, 2}, GridCase{1440, 3}}) {
        EXPECT_EQ(windowGridColumns(c.width), c.columns) << c.width;
    }
    // fittedRect keeps the aspect ratio and centres the result. 640×160 in 400×220 scales by 0.625
    // to 400×100 at y (220 − 100) / 2 = 60. 300×600 scales by 220 / 600 to 110×220 at x (400 −
    // 110) / 2 = 145.
    EXPECT_EQ(fittedRect(QSizeF(640, 160), QRectF(0, 0, 400, 220)), QRectF(0, 60, 400, 100));
    EXPECT_EQ(fittedRect(QSizeF(300, 600), QRectF(0, 0, 400, 220)), QRectF(145, 0, 110, 220));
}

TEST(RecordingView, ShowsLoadingSetupCountdownAndRecording) {
    ScreenFixture f;
    // Before any sources are written the screen is loading, because the fixture's controller lists
    // none.
    EXPECT_EQ(f.view.state(), RecordingView::State::loading);
    saveGrab(f.view, "recording", "loading");

    f.withSources();
    EXPECT_EQ(f.view.state(), RecordingView::State::setup);
    EXPECT_FALSE(f.view.sourcePicker()->isShowingWindows());
    ASSERT_EQ(f.view.sourcePicker()->displayCards().size(), 2u);
    SourceCard* first = f.view.sourcePicker()->displayCards()[0];
    SourceCard* second = f.view.sourcePicker()->displayCards()[1];
    EXPECT_TRUE(first->isSelected());
    EXPECT_EQ(first->primaryText(), "Display 1");
    EXPECT_EQ(second->primaryText(), "Display 2");
    // The size line is written width × height with the multiplication sign.
    EXPECT_EQ(second->secondaryText(), QString::fromUtf8("1512\u00D7982"));
    EXPECT_TRUE(first->hasThumbnail());
    EXPECT_FALSE(second->hasThumbnail()) << "a display without a thumbnail keeps its spinner";
    EXPECT_LE(first->width(), 360);
    saveGrab(f.view, "recording", "setup-display");
    {
        // The control bar's visible bottom edge (its outline, lighter than the
        // screen; its shadow is darker) sits 28 px above the screen's bottom.
        const QImage shot = f.view.grab().toImage();
        const QWidget* bar = f.view.controlBar();
        const int x = bar->mapTo(&f.view, QPoint(bar->width() / 2, 0)).x();
        const int background = qGray(Theme::background().rgb());
        int edge = -1;
        // Scans up from the bottom row in the bar's middle column for the first pixel more than 8
        // grey levels lighter than the background. That pixel is the outline; the darker shadow
        // below it is passed over.
        for (int y = shot.height() - 1; y >= 0 && edge < 0; --y) {
            if (qGray(shot.pixel(x, y)) > background + 8) edge = y;
        }
        ASSERT_GE(edge, 0);
        EXPECT_EQ(shot.height() - 1 - edge, 28);
    }
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(f.vm().selectedDisplayIndex(), 1);
    EXPECT_TRUE(second->isSelected());
    EXPECT_FALSE(first->isSelected());

    const QRectF windowTab = f.view.sourcePicker()->tabs()->tabRect(1);
    // Clicking the second tab switches the model to window capture.
    QTest::mouseClick(f.view.sourcePicker()->tabs(), Qt::LeftButton, {}, windowTab.center().toPoint());
    EXPECT_EQ(f.vm().captureMode(), CaptureMode::window);
    EXPECT_TRUE(f.view.sourcePicker()->isShowingWindows());
    const auto& cards = f.view.sourcePicker()->windowCards();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0]->primaryText(), "firefox");
    // A window with no application name is shown as "Unknown", and the third window's empty title
    // gives an empty second line.
    EXPECT_EQ(cards[1]->primaryText(), "Unknown");
    EXPECT_EQ(cards[2]->secondaryText(), "");
    EXPECT_LT(cards[2]->height(), cards[0]->height()) << "an untitled window has a one-line text area";
    // The grid takes the height the screen leaves it once the layout has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GT(f.view.sourcePicker()->height(), cards[0]->height() + 40);
    saveGrab(f.view, "recording", "setup-window");
    // Index 5 lies past the three windows, so no card is marked.
    f.vm().setSelectedWindowIndex(5);
    for (SourceCard* card : cards) EXPECT_FALSE(card->isSelected());
    EXPECT_EQ(f.vm().selectedDisplayIndex(), 1) << "the display choice survives switching tabs";
    f.vm().setCaptureMode(CaptureMode::display);

    // The countdown: the overlay is shown and its seconds appear on the screen.
    f.view.pressRecord();
    ASSERT_TRUE(f.vm().isCountingDown());
    EXPECT_EQ(f.view.state(), RecordingView::State::countingDown);
    EXPECT_EQ(f.view.countdownContent()->headline(), "Starting in 5...");
    EXPECT_TRUE(f.view.libraryButton()->isVisible()) << "the header stays during the countdown";
    saveGrab(f.view, "recording", "countdown");
    auto* overlay = dynamic_cast<CountdownOverlayView*>(f.vm().countdownOverlayService()->panel());
    ASSERT_NE(overlay, nullptr);
    // The overlay covers exactly the selected second display: x 1920, 1512×982.
    EXPECT_EQ(overlay->geometry(), QRect(1920, 0, 1512, 982));
    overlay->setAnimated(false);
    overlay->setValue(3);
    {
        // The overlay at a smaller size keeps the grab small.
        CountdownOverlayView face(3);
        face.setAnimated(false);
        face.resize(640, 400);
        saveGrab(face, "recording", "overlay");
    }
    // Cancel ends the countdown and drops the overlay service, leaving the model's pointer null.
    QTest::mouseClick(f.view.countdownContent()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(f.vm().isCountingDown());
    EXPECT_EQ(f.vm().countdownOverlayService(), nullptr);
    EXPECT_EQ(f.view.state(), RecordingView::State::setup);

    // The recording state is written straight into the model; 75.38 s is formatted as in the table
    // above.
    f.vm().setRecording(true);
    f.vm().setElapsedTime(75.38);
    EXPECT_EQ(f.view.state(), RecordingView::State::recording);
    EXPECT_EQ(f.view.recordingContent()->elapsedText(), "01:15.3");
    EXPECT_TRUE(f.view.libraryButton()->isVisible()) << "the header stays during the recording";
    saveGrab(f.view, "recording", "in-progress");
    f.vm().setRecording(false);
}

TEST(RecordingView, RecordIsEnabledOnlyWithASourceOfTheModeAndNoCountdown) {
    ScreenFixture f;
    struct Case {
        const char* name;
        CaptureMode mode;
        bool displays;
        bool windows;
        bool countingDown;
        bool enabled;
    };
    const Case cases[] = {
        {"display mode without displays", CaptureMode::display, false, true, false, false},
        {"window mode without windows", CaptureMode::window, true, false, false, false},
        {"display mode with a display", CaptureMode::display, true, false, false, true},
        {"window mode with a window", CaptureMode::window, false, true, false, true},
        {"counting down", CaptureMode::display, true, true, true, false},
    };
    for (const Case& c : cases) {
        // Each case sets both lists, the mode and the countdown. Only a source of the current mode
        // counts, so display mode with only a window stays disabled.
        f.vm().setAvailableDisplays(c.displays ? std::vector<XMonitor>{monitor(0, 1920, 1080)}
                                               : std::vector<XMonitor>{});
        f.vm().setAvailableWindows(c.windows ? std::vector<XWindowInfo>{window("app", "Doc")}
                                             : std::vector<XWindowInfo>{});
        f.vm().setCaptureMode(c.mode);
        f.vm().setCountingDown(c.countingDown);
        EXPECT_EQ(f.view.controlBar()->recordButton()->isEnabled(), c.enabled) << c.name;
        // The button's state and isRecordEnabled must agree in every case.
        EXPECT_EQ(RecordingGeometry::isRecordEnabled(f.vm()), c.enabled) << c.name;
    }
    // Clears the countdown flag the last case left set.
    f.vm().setCountingDown(false);
}

TEST(RecordingView, DeviceGroupsShowListsTooltipsAndPopups) {
    ScreenFixture f;
    f.withSources();
    ControlBar* bar = f.view.controlBar();
    DeviceGroup* mic = bar->microphoneGroup();
    DeviceGroup* camera = bar->cameraGroup();
    // Each tooltip names the action its toggle would take.
    EXPECT_EQ(mic->toolTip(), "Mute microphone");
    EXPECT_EQ(camera->toolTip(), "Turn off camera");
    EXPECT_TRUE(mic->listButton()->isVisible());
    EXPECT_TRUE(camera->listButton()->isVisible());

    // Opening one list closes the other; a row selects and the list stays open.
    QTest::mouseClick(mic->listButton(), Qt::LeftButton);
    EXPECT_TRUE(f.view.showMicPicker());
    // The pop-up appears asynchronously, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return mic->picker()->isVisible(); }, 2s));
    EXPECT_EQ(mic->picker()->selectedIndex(), 0);
    saveGrab(*mic->picker(), "recording", "mic-picker");
    {
        // Centred on its group, its arrow's tip on the middle of the group's top
        // edge; the window is cut to the box and the arrow.
        const QRect group(mic->mapToGlobal(QPoint(0, 0)), mic->size());
        const QRect list = mic->picker()->geometry();
        EXPECT_LE(std::abs(list.center().x() - group.center().x()), 1);
        // The list's bottom row lies directly on the group's top; QRect::bottom is the last row,
        // hence the + 1.
        EXPECT_EQ(list.bottom() + 1, group.top());
        // The mask cuts the window to the box and the arrow: the tip, 3 px above the bottom at the
        // centre, is inside, while 20 px to its left and the rounded top-left corner are outside.
        const QRegion shape = mic->picker()->mask();
        const int w = list.width();
        const int h = list.height();
        EXPECT_TRUE(shape.contains(QPoint(w / 2, h - 3))) << "the arrow's tip";
        EXPECT_FALSE(shape.contains(QPoint(w / 2 - 20, h - 3))) << "beside the arrow";
        EXPECT_FALSE(shape.contains(QPoint(0, 0))) << "the box's rounded corner";
        EXPECT_TRUE(shape.contains(mic->picker()->rowRect(0).center().toPoint()));
        const QImage face = mic->picker()->grab().toImage();
        // The pixel just above the tip is opaque and has the surface colour's red.
        const QColor tip = face.pixelColor(w / 2, h - 4);
        EXPECT_EQ(tip.alpha(), 255) << w << "x" << h << " face " << face.width() << "x" << face.height();
        EXPECT_EQ(tip.red(), Theme::surface().red()) << "the arrow is the list's surface";
    }
    // Clicking the second row selects microphone 1 and leaves the list open.
    QTest::mouseClick(mic->picker(), Qt::LeftButton, {}, mic->picker()->rowRect(1).center().toPoint());
    EXPECT_EQ(f.vm().selectedMicrophoneIndex(), 1);
    EXPECT_TRUE(mic->picker()->isVisible());
    EXPECT_EQ(mic->picker()->selectedIndex(), 1);
    QTest::mouseClick(camera->listButton(), Qt::LeftButton);
    EXPECT_TRUE(f.view.showCameraPicker());
    EXPECT_FALSE(f.view.showMicPicker());
    EXPECT_TRUE(waitUntil([&] { return !mic->picker()->isVisible() && camera->picker()->isVisible(); }, 2s));
    QTest::mouseClick(camera->listButton(), Qt::LeftButton);
    EXPECT_FALSE(f.view.showCameraPicker());
    // Index 9 is past the two cameras; the picker keeps it, and no row is marked.
    f.vm().setSelectedCameraIndex(9);
    EXPECT_EQ(camera->picker()->selectedIndex(), 9) << "an index past the list marks no row";

    // Switched off: no list button, the other tooltip, the toggle still works.
    QTest::mouseClick(mic->toggle(), Qt::LeftButton);
    EXPECT_FALSE(f.vm().isAudioEnabled());
    EXPECT_FALSE(mic->listButton()->isVisible());
    EXPECT_EQ(mic->toolTip(), "Unmute microphone");
    saveGrab(*bar, "recording", "mic-off");
    QTest::mouseClick(camera->toggle(), Qt::LeftButton);
    EXPECT_EQ(camera->toolTip(), "Turn on camera");
    QTest::mouseClick(mic->toggle(), Qt::LeftButton);
    EXPECT_TRUE(f.vm().isAudioEnabled());
    EXPECT_TRUE(mic->listButton()->isVisible());

    // One microphone: no list button; no camera: no camera group.
    f.vm().setAvailableMicrophones({{"sine", "Sine Source"}});
    EXPECT_FALSE(mic->listButton()->isVisible());
    f.vm().setCameraAvailable(false);
    EXPECT_FALSE(camera->isVisible());
}

TEST(RecordingView, BannerConfirmsTheGrantForTwoAndAHalfSeconds) {
    InputMonitoringService& monitoring = InputMonitoringService::shared();
    // The shared service starts out not granted, so the banner prompts. It is set back at the end
    // because later tests use the same service.
    monitoring.setGranted(false);
    ScreenFixture f;
    f.withSources();
    KeystrokeBanner* banner = f.view.keystrokeBanner();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(banner->isConfirmation());
    EXPECT_TRUE(banner->openSettingsButton()->isVisible());
    saveGrab(f.view, "recording", "banner-prompt");

    // Time is taken before the grant, so the measured span covers the banner's whole confirmation.
    const auto granted = std::chrono::steady_clock::now();
    monitoring.setGranted(true);
    EXPECT_TRUE(f.view.showPermissionGranted());
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->isConfirmation());
    saveGrab(f.view, "recording", "banner-granted");
    ASSERT_TRUE(waitUntil([&] { return !banner->isVisible(); }, 5s));
    const double shownSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - granted).count();
    // 2.4 s rather than 2.5 s leaves room for timer slack.
    EXPECT_GE(shownSeconds, 2.4);
    EXPECT_FALSE(f.view.showPermissionGranted());
    monitoring.setGranted(false);
}

TEST(RecordingView, BannerCrossFadesAndTheCountdownNumberRolls) {
    uiTestApp();
    // Animations are on for this test only. The destructor turns them off even when an ASSERT
    // returns early.
    struct AnimationsOn {
        AnimationsOn() { Animations::setEnabled(true); }
        ~AnimationsOn() { Animations::setEnabled(false); }
    } animations;

    // The banner: the prompt fades out while the confirmation fades in, and back.
    KeystrokeBanner banner(InputMonitoringService::shared());
    banner.resize(banner.sizeHint());
    banner.show();
    EXPECT_EQ(banner.confirmationOpacity(), 0);
    banner.setConfirmation(true);
    EXPECT_TRUE(banner.isConfirmation());
    // Right after the switch the opacity is still 0; it climbs to 1 over the transition.
    EXPECT_EQ(banner.confirmationOpacity(), 0) << "the change is a transition, not a jump";
    EXPECT_TRUE(banner.openSettingsButton()->isVisible()) << "the prompt fades out";
    ASSERT_TRUE(waitUntil([&] { return banner.confirmationOpacity() == 1; }, 5s));
    EXPECT_FALSE(banner.openSettingsButton()->isVisible());
    banner.setConfirmation(false);
    EXPECT_EQ(banner.confirmationOpacity(), 1);
    EXPECT_TRUE(banner.openSettingsButton()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return banner.confirmationOpacity() == 0; }, 5s));

    // The countdown: a new countdown shows its number at once, each tick rolls.
    CountdownHeadline headline;
    headline.show();
    // Passing false shows the number at once, so the transition already stands at 1.
    headline.setNumber(5, false);
    EXPECT_EQ(headline.numberTransition(), 1);
    // A new number restarts the roll from 0, and it climbs to 1.
    headline.setNumber(4);
    EXPECT_EQ(headline.text(), "Starting in 4...");
    EXPECT_EQ(headline.numberTransition(), 0);
    ASSERT_TRUE(waitUntil([&] { return headline.numberTransition() == 1; }, 5s));
    headline.setNumber(4);
    EXPECT_EQ(headline.numberTransition(), 1) << "the same number does not roll";
}

TEST(RecordingView, LibraryDuringTheCountdownClosesTheOverlayAndLeavesNoFolder) {
    ScreenFixture f;
    f.withSources();
    QSignalSpy library(&f.view, &RecordingView::libraryRequested);
    QSignalSpy settings(&f.view, &RecordingView::settingsRequested);
    f.view.pressRecord();
    ASSERT_NE(f.vm().countdownOverlayService(), nullptr);
    // The QPointer turns null when the overlay is deleted, so the check below needs no dangling
    // pointer.
    QPointer<CountdownOverlayView> overlay =
        dynamic_cast<CountdownOverlayView*>(f.vm().countdownOverlayService()->panel());
    QTest::mouseClick(f.view.libraryButton(), Qt::LeftButton);
    EXPECT_EQ(library.count(), 1);
    EXPECT_FALSE(f.vm().isCountingDown());
    EXPECT_TRUE(overlay.isNull());
    // Leaving for the library during the countdown creates no recording folder.
    EXPECT_TRUE(f.recordings.recordings().empty());
    QTest::mouseClick(f.view.settingsButton(), Qt::LeftButton);
    EXPECT_EQ(settings.count(), 1);
}

// A start that fails after the countdown (here the recordings folder is a regular
// file) is said: the screen hands on what failed and leaves the recording road
// without a folder, as a recording that broke off before its first picture does;
// the shell then shows the library with the notice in its Error alert.
TEST(RecordingView, AFailedStartHandsOnWhatFailedAndLeavesNoFolder) {
    // The adjustment puts a regular file where the recordings subfolder would go and points
    // directory creation at it, so the start fails. A 20 ms tick makes the countdown short.
    ScreenFixture f([](RecordingEnvironment& e, const fs::path& recordings) {
        const fs::path blocked = recordings / "Ostraval";
        std::ofstream(blocked) << "not a folder";
        e.createRecordingDirectory = [blocked] {
            return ::createRecordingDirectory(blocked, std::chrono::system_clock::now());
        };
        e.countdownTickMs = 20;
    });
    f.withSources();
    const std::vector<fs::path> before = f.recordings.recordings();
    QSignalSpy started(&f.view, &RecordingView::recordingStarted);
    QSignalSpy problem(&f.view, &RecordingView::recordingProblem);
    QSignalSpy finished(&f.view, &RecordingView::recordingFinished);
    f.view.pressRecord();
    EXPECT_EQ(f.view.state(), RecordingView::State::countingDown);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30s)) << "the failed start was not handed on";
    // The folder is an empty optional, as for a recording that broke off before its first picture.
    EXPECT_FALSE(finished.at(0).at(0).value<std::optional<fs::path>>().has_value());
    ASSERT_EQ(problem.count(), 1);
    // The notice is the creation error with its path and system message, put after the prefix
    // "Nothing was recorded: ".
    EXPECT_EQ(problem.at(0).at(0).toString().toStdString(), "Nothing was recorded: Could not create " +
                                                                (f.recordings.path() / "Ostraval").string() +
                                                                ": Not a directory.");
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(f.view.state(), RecordingView::State::setup);
    // The recordings folder's listing is the same as before the attempt.
    EXPECT_EQ(f.recordings.recordings(), before);
}
