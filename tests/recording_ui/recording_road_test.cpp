// The whole recording road on the test display: the screen drives the
// controller through a display card (or a window card), Record, the countdown,
// three seconds of pointer moves, clicks and typing, and Stop; the folder it
// hands over is then exported as the editor would export it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "export/video_export_service.h"
#include "recording/capture_codec_choice.h"
#include "recording/cursor_tracking_service.h"
#include "model/edit_project.h"
#include "model/recording_metadata.h"
#include "model/settings_manager.h"
#include "recording/input_monitoring_service.h"
#include "recording/audio_capture_service.h"
#include "platform/x11/x_compositor.h"
#include "recording_ui/control_bar.h"
#include "recording_ui/countdown_overlay_view.h"
#include "recording_ui/marked_button.h"
#include "recording_ui/recording_content.h"
#include "recording_ui/recording_view.h"
#include "recording_ui/source_picker.h"
#include "../export/recorded_project.h"
#include "../model/temp_home.h"
#include "../ui/widget_test_support.h"
#include "../recording/recording_test_support.h"
#include "xcb_rerun.h"
// Xlib's macros must come after the Qt headers above.
#include "../recording/capture_media_probe.h"
#include "../recording/capture_test_window.h"
#include "../recording/input_test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Keeps only the permission bits (mask 0777), so a file written as 0600 reads back as 0600
// whatever its type bits. A failed stat, as for a missing file, gives 0, which fails the 0600
// check below.
mode_t fileMode(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// Walks the streams that probeStreams reports and returns the first one whose codec_type equals
// the given type, such as "video" or "audio". With no match it returns an empty map, so a later
// lookup such as video["codec_name"] yields an empty string and the comparison fails instead of
// throwing.
std::map<std::string, std::string> streamOfType(const fs::path& file, const std::string& type) {
    for (const auto& stream : capture_test::probeStreams(file)) {
        if (stream.count("codec_type") && stream.at("codec_type") == type) return stream;
    }
    return {};
}

// Asks ffprobe for the container duration in seconds as one bare CSV value. Empty output gives -1,
// which keeps an empty string away from std::stod, since stod throws on it.
double formatDuration(const fs::path& file) {
    const std::string text = capture_test::runCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                                      capture_test::quoted(file) + " 2>/dev/null");
    return text.empty() ? -1 : std::stod(text);
}

// What the editor hands the export for a recording folder.
// Runs the road on `view` with the card already chosen; returns the folder.
std::optional<fs::path> recordThreeSeconds(RecordingView& view, int expectedWidth, int expectedHeight) {
    // The spies are attached before the click, so a signal emitted while the click is handled is
    // still counted.
    QSignalSpy started(&view, &RecordingView::recordingStarted);
    QSignalSpy finished(&view, &RecordingView::recordingFinished);
    QTest::mouseClick(view.controlBar()->recordButton(), Qt::LeftButton);
    // Record does not start the capture at once. The view first enters countingDown, and
    // recordingStarted comes only after the countdown's ticks have run.
    EXPECT_EQ(view.state(), RecordingView::State::countingDown);
    // On timeout the road ends here with a failure and nullopt, so the callers' ASSERT on the
    // folder stops them before exporting.
    if (!waitUntil([&] { return started.count() == 1; }, 30s)) {
        ADD_FAILURE() << "the recording did not start";
        return std::nullopt;
    }
    // The signal's first argument is the view model that started recording; it must be the one
    // this view owns.
    EXPECT_EQ(started.at(0).at(0).value<RecordingViewModel*>(), view.viewModel());
    EXPECT_EQ(view.state(), RecordingView::State::recording);
    // A little recorded time passes before any input, so the events below fall inside the
    // recording and their timestamps are positive.
    waitUntil([&] { return view.viewModel()->elapsedTime() > 0.2; }, 10s);

    // Three seconds of a person at work: moves, clicks and typing.
    xdotool("mousemove", "300", "300");
    // Six relative moves of (40, 25), each followed by 150 ms of event processing. They take the
    // pointer from (300, 300) to (540, 450) and spread move events over about 0.9 s.
    for (int i = 0; i < 6; ++i) {
        xdotool("mousemove_relative", "--", "40", "25");
        processEventsFor(150ms);
    }
    // Button 1 is the left button; its press becomes the leftMouseDown that the metadata check
    // counts.
    xdotool("click", "1");
    processEventsFor(200ms);
    // Five letters with 60 ms between keys give the at least five keyDown events expected below.
    xdotool("type", "--delay", "60", "hello");
    processEventsFor(200ms);
    // Button 3 is the right button; the checks below count neither its press nor its release.
    xdotool("click", "3");
    // Recording continues until the view model reports more than 3 s, which the metadata duration
    // check then relies on.
    waitUntil([&] { return view.viewModel()->elapsedTime() > 3.0; }, 20s);

    // During recording, Stop lives on the recording content and not on the control bar that holds
    // Record.
    QTest::mouseClick(view.recordingContent()->stopButton(), Qt::LeftButton);
    if (!waitUntil([&] { return finished.count() == 1; }, 30s)) {
        ADD_FAILURE() << "the recording did not finish";
        return std::nullopt;
    }
    // recordingFinished carries an optional folder. An empty optional means nothing was kept.
    const auto folder = finished.at(0).at(0).value<std::optional<fs::path>>();
    EXPECT_TRUE(folder.has_value());
    if (!folder) return std::nullopt;

    // Every file the recording leaves must exist and be readable and writable by its owner only.
    for (const char* name : {"video.mov", "camera.mov", "cursor_0.png", "metadata.json"}) {
        EXPECT_TRUE(fs::exists(*folder / name)) << name;
        EXPECT_EQ(fileMode(*folder / name), 0600u) << name;
    }
    auto video = streamOfType(*folder / "video.mov", "video");
    // The codec the choice made for this recording (HEVC where this machine
    // sustains it, else H.264).
    const std::optional<CaptureEncoding> chosen = CaptureCodecChoice::shared().lastEncoding();
    EXPECT_TRUE(chosen.has_value());
    // An absent choice counts as H.264 here, so the codec checks still run after the failure
    // above.
    const bool hevc = chosen && chosen->codec == VideoCodec::hevc;
    EXPECT_EQ(video["codec_name"], hevc ? "hevc" : "h264");
    EXPECT_EQ(video["codec_tag_string"], hevc ? "hvc1" : "avc1");
    // The expected size is rounded down to an even number: & ~1 clears the lowest bit, so the
    // 641×481 window of the window test must give a 640×480 video.
    EXPECT_EQ(video["width"], std::to_string(expectedWidth & ~1));
    EXPECT_EQ(video["height"], std::to_string(expectedHeight & ~1));
    // The screen file carries the microphone as AAC. The camera file is H.264 whatever codec the
    // screen file got.
    EXPECT_EQ(streamOfType(*folder / "video.mov", "audio")["codec_name"], "aac");
    EXPECT_EQ(streamOfType(*folder / "camera.mov", "video")["codec_name"], "h264");

    auto metadata = loadRecordingMetadata(*folder);
    EXPECT_TRUE(metadata.ok());
    if (metadata) {
        // Duration must exceed the 3 s the road waited for; the timestamps below may run 0.2 s
        // past it.
        EXPECT_GT(metadata->duration, 3.0);
        EXPECT_TRUE(metadata->hasCameraRecording);
        EXPECT_TRUE(metadata->hasAudioRecording);
        int clicks = 0;
        int keys = 0;
        for (const CursorEvent& event : metadata->cursorEvents) {
            EXPECT_GE(event.timestamp, 0);
            EXPECT_LE(event.timestamp, metadata->duration + 0.2);
            if (event.eventType == CursorEventType::leftMouseDown) ++clicks;
            if (event.eventType == CursorEventType::keyDown) ++keys;
        }
        // The counts are lower bounds, so extra events from the moves or the right click do not
        // fail the test.
        EXPECT_GE(clicks, 1);
        EXPECT_GE(keys, 5) << "typed hello";
    }
    return folder;
}

// Exports the folder as the editor would. It loads the project with recordedProject and fixes the
// output at 1280×720, 30 fps, with the automatic aspect ratio off. It writes <folder>.mp4 beside
// the folder and checks HEVC video, AAC audio and a duration within 0.2 s of the screen recording.
void expectExports(const fs::path& folder) {
    EditProject project = export_test::recordedProject(folder);
    project.outputSettings.resolution = Size{1280, 720};
    project.outputSettings.fps = 30;
    project.outputSettings.autoAspectRatio = false;
    // For a folder named rec, the output is rec.mp4 in the same parent, inside the temporary
    // recordings folder.
    const fs::path out = folder.parent_path() / (folder.filename().string() + ".mp4");
    VideoExportService service(folder.parent_path() / "export.log");
    auto exported = service.exportProject(project, out, {});
    // The export's error description is printed on failure. ASSERT ends the function, so no stream
    // of a missing file is probed.
    ASSERT_TRUE(exported.ok()) << exported.error().errorDescription();
    auto video = streamOfType(out, "video");
    EXPECT_EQ(video["codec_name"], "hevc");
    EXPECT_EQ(video["width"], "1280");
    EXPECT_EQ(video["height"], "720");
    EXPECT_EQ(streamOfType(out, "audio")["codec_name"], "aac");
    EXPECT_NEAR(formatDuration(out), formatDuration(folder / "video.mov"), 0.2);
}

// Shared set-up for the road tests: a temporary home, a recordings folder, settings and a shown
// 960×640 view. The view is built in the constructor body from the earlier members. It is declared
// last, so it is destroyed before the settings it was given.
struct RoadFixture {
    TempHome home;
    recording_test::RecordingsFolder recordings;
    SettingsManager settings;
    std::unique_ptr<RecordingView> view;

    RoadFixture() {
        uiTestApp();
        // The shared input monitoring service is pointed at the built helper binary before the
        // view exists.
        InputMonitoringService::shared().setHelperPath(recording_test::builtHelper());
        AppSettings defaults = settings.settings();
        // Camera and audio are switched on by default, so the road records camera.mov and an audio
        // stream that recordThreeSeconds checks.
        defaults.defaultCameraEnabled = true;
        defaults.defaultAudioEnabled = true;
        settings.setSettings(defaults);
        RecordingEnvironment environment = recording_test::testEnvironment(recordings.path());
        // A 100 ms tick keeps the countdown before each recording short.
        environment.countdownTickMs = 100;
        view = std::make_unique<RecordingView>(settings, environment);
        view->resize(960, 640);
        view->show();
    }
    // Ready means the view is in setup, the audio warm-up service exists and is ready, and a
    // camera is available. The && order tests the service pointer before dereferencing it.
    bool ready() {
        RecordingViewModel& vm = *view->viewModel();
        return waitUntil(
            [&] {
                return view->state() == RecordingView::State::setup && vm.controller().audioWarmUpService() &&
                       vm.controller().audioWarmUpService()->state() == AudioCaptureService::State::ready &&
                       vm.isCameraAvailable();
            },
            30s);
    }
};

}  // namespace

TEST(RecordingRoad, RecordsTheDisplayAndExportsIt) {
    // Without an X display the test is skipped, not failed.
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    RoadFixture f;
    ASSERT_TRUE(f.ready()) << "no sources, camera or microphone warm-up on the test display";
    ASSERT_FALSE(f.view->sourcePicker()->displayCards().empty());
    QTest::mouseClick(f.view->sourcePicker()->displayCards()[0], Qt::LeftButton);
    // The first display card stands for the first available display, whose width and height are
    // the expected video size.
    const XMonitor display = f.view->viewModel()->availableDisplays()[0];
    const auto folder = recordThreeSeconds(*f.view, display.width, display.height);
    ASSERT_TRUE(folder.has_value());
    expectExports(*folder);
}

TEST(RecordingRoad, RecordsAWindowAndExportsIt) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    // The test window sits at (200, 150) with an odd size, 641×481. It is created before the
    // fixture, so it is present when the view lists windows.
    capture_test::TestWindow window(200, 150, 641, 481, "Road window");
    recording_test::giveApplicationName(window.id());
    RoadFixture f;
    ASSERT_TRUE(f.ready());
    const auto& windows = f.view->viewModel()->availableWindows();
    int index = -1;
    // Looks up the window's place in the view model's list by its X window id. It stays -1 if the
    // window is not listed, which the ASSERT below catches.
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].windowID == window.id()) index = static_cast<int>(i);
    }
    ASSERT_GE(index, 0);
    // Clicks the centre of the second tab (index 1), the window tab.
    QTest::mouseClick(f.view->sourcePicker()->tabs(), Qt::LeftButton, {},
                      f.view->sourcePicker()->tabs()->tabRect(1).center().toPoint());
    // The window cards follow the same order as availableWindows, so the index found above picks
    // the test window's card.
    QTest::mouseClick(f.view->sourcePicker()->windowCards()[static_cast<size_t>(index)], Qt::LeftButton);
    EXPECT_EQ(f.view->viewModel()->selectedWindowIndex(), index);
    const auto folder = recordThreeSeconds(*f.view, 641, 481);
    ASSERT_TRUE(folder.has_value());
    expectExports(*folder);
}

// The capture's first frame shows the screen as it is once the countdown has gone:
// neither the countdown's panel nor what the panel left on this process's own
// window beneath it, which the X server keeps until that window draws again.
TEST(RecordingRoad, FirstFrameShowsTheScreenWithoutTheCountdown) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    // When not on the xcb platform, the test runs itself again in another process on xcb and takes
    // that run's result. The re-run passes this check and continues below.
    if (!isXcbRerun()) {
        EXPECT_TRUE(rerunOnXcb("RecordingRoad.FirstFrameShowsTheScreenWithoutTheCountdown"));
        return;
    }
    uiTestApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // A separate Xlib connection, used only to read pixels from the root window.
    XDisplay display{std::string()};
    ASSERT_TRUE(display.isOpen());
    // The test is about what the X server keeps on screen by itself, so it is skipped when a
    // compositing manager runs.
    if (hasCompositingManager(display.get())) GTEST_SKIP() << "a compositing manager runs on this display";
    // Reads one root-window pixel and returns its grey level from 0 to 255, or -1 when XGetImage
    // fails. The raw pixel value is read as a QRgb.
    auto screenGrey = [&](int x, int y) {
        XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return -1;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return qGray(static_cast<QRgb>(pixel));
    };

    // A white window of this process under the whole display; the recording
    // screen in a corner, clear of the panel in the middle.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget backdrop(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    QPalette white = backdrop.palette();
    white.setColor(QPalette::Window, Qt::white);
    backdrop.setPalette(white);
    backdrop.setAutoFillBackground(true);
    backdrop.setGeometry(screen);
    backdrop.show();
    // The backdrop counts as drawn once the centre of the screen reads pure white (255).
    ASSERT_TRUE(waitUntil([&] { return screenGrey(screen.center().x(), screen.center().y()) == 255; }));

    TempHome home;
    recording_test::RecordingsFolder recordings;
    SettingsManager settings;
    RecordingEnvironment environment = recording_test::testEnvironment(recordings.path());
    environment.countdownTickMs = 100;
    // The view is told there is no compositing manager, which matches the display that passed the
    // check above.
    environment.hasCompositingManager = [] { return false; };
    RecordingView view(settings, environment);
    // Bypassing the window manager keeps the screen exactly where setGeometry puts it, in the
    // top-left corner.
    view.setWindowFlag(Qt::X11BypassWindowManagerHint);
    view.setGeometry(screen.left(), screen.top(), 700, 500);
    view.show();
    RecordingViewModel& vm = *view.viewModel();
    ASSERT_TRUE(waitUntil([&] { return view.state() == RecordingView::State::setup; }, 30s));
    ASSERT_FALSE(view.sourcePicker()->displayCards().empty());
    QTest::mouseClick(view.sourcePicker()->displayCards()[0], Qt::LeftButton);
    const XMonitor monitor = vm.availableDisplays()[static_cast<size_t>(vm.selectedDisplayIndex())];
    const QRect area(monitor.x, monitor.y, monitor.width, monitor.height);
    // Uses the same placement the countdown overlay uses for the panel style on this monitor's
    // area, in root-window coordinates.
    const QRect panel = CountdownOverlayView::placement(CountdownOverlayStyle::panel, area);
    ASSERT_FALSE(panel.intersects(view.frameGeometry())) << "the screen would hide the panel";

    QSignalSpy started(&view, &RecordingView::recordingStarted);
    QSignalSpy finished(&view, &RecordingView::recordingFinished);
    QTest::mouseClick(view.controlBar()->recordButton(), Qt::LeftButton);
    // The panel reaches the screen before the countdown ends.
    ASSERT_TRUE(waitUntil([&] { return screenGrey(panel.center().x(), panel.top() + 3) < 64 || started.count(); }));
    ASSERT_TRUE(waitUntil([&] { return started.count() == 1; }, 30s));
    waitUntil([&] { return vm.elapsedTime() > 0.3; }, 10s);
    QTest::mouseClick(view.recordingContent()->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30s));
    const auto folder = finished.at(0).at(0).value<std::optional<fs::path>>();
    ASSERT_TRUE(folder.has_value());

    // Decoded frames are as wide as the even-rounded monitor width; a 1365-wide monitor gives rows
    // of 1364 bytes.
    const int width = monitor.width & ~1;
    // Frame 0, decoded as one grey byte per pixel, row after row.
    const std::vector<uint8_t> first = capture_test::greyFrame(*folder / "video.mov", 0);
    ASSERT_EQ(first.size(), static_cast<size_t>(width) * static_cast<size_t>(monitor.height & ~1));
    // Every point of the panel's place, a few pixels in from its edge, is white.
    int dark = 0;
    QPoint firstDark;
    // Samples every sixth pixel, staying 4 px inside the panel's edges. Screen coordinates become
    // frame coordinates by subtracting the monitor's origin, and a sample below 200 counts as
    // dark.
    for (int y = panel.top() + 4; y < panel.bottom() - 4; y += 6) {
        for (int x = panel.left() + 4; x < panel.right() - 4; x += 6) {
            const int px = x - monitor.x;
            const int py = y - monitor.y;
            if (first[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)] < 200) {
                // The post-increment is 0 only on the first dark sample, so firstDark keeps the
                // first position for the failure message.
                if (dark++ == 0) firstDark = QPoint(x, y);
            }
        }
    }
    EXPECT_EQ(dark, 0) << "frame 0 holds the countdown, first at " << firstDark.x() << "," << firstDark.y();
}

// Stop Recording clicked with the pointer ends the recording; that click is the
// user's command, not part of the recording: metadata.json keeps the click made
// before it and holds neither the press on Stop nor its release.
TEST(RecordingRoad, TheClickOnStopIsNotRecorded) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    if (!isXcbRerun()) {
        EXPECT_TRUE(rerunOnXcb("RecordingRoad.TheClickOnStopIsNotRecorded"));
        return;
    }
    uiTestApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TempHome home;
    recording_test::RecordingsFolder recordings;
    SettingsManager settings;
    RecordingEnvironment environment = recording_test::testEnvironment(recordings.path());
    environment.countdownTickMs = 100;
    // Without a tray the screen stays up during the recording, its own Stop in view.
    environment.isTrayAvailable = [] { return false; };
    RecordingView view(settings, environment);
    view.setWindowFlag(Qt::X11BypassWindowManagerHint);
    // Placed at (1100, 100), clear of (300, 300), where the click in the recorded content happens.
    view.setGeometry(1100, 100, 700, 500);
    view.show();
    // Waits until the window is exposed, so mapToGlobal and underMouse below reflect where it
    // really is.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    RecordingViewModel& vm = *view.viewModel();
    ASSERT_TRUE(waitUntil([&] { return view.state() == RecordingView::State::setup; }, 30s));
    ASSERT_FALSE(view.sourcePicker()->displayCards().empty());
    QTest::mouseClick(view.sourcePicker()->displayCards()[0], Qt::LeftButton);
    const XMonitor monitor = vm.availableDisplays()[static_cast<size_t>(vm.selectedDisplayIndex())];

    QSignalSpy started(&view, &RecordingView::recordingStarted);
    QSignalSpy finished(&view, &RecordingView::recordingFinished);
    QTest::mouseClick(view.controlBar()->recordButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return started.count() == 1; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return vm.elapsedTime() > 0.3; }, 10s));
    // The tracker's live event list is read during the recording, before anything is written to
    // metadata.json.
    CursorTrackingService* tracker = vm.controller().cursorTrackingService();
    ASSERT_NE(tracker, nullptr);
    // Counts the events of one type in the tracker's list as it stands at the call.
    auto recorded = [&](CursorEventType type) {
        return std::count_if(tracker->events().begin(), tracker->events().end(),
                             [&](const CursorEvent& e) { return e.eventType == type; });
    };

    // A click in the recorded content.
    xdotool("mousemove", "300", "300");
    xdotool("click", "1");
    // Waiting for the release makes the content click complete before the pointer moves to Stop.
    ASSERT_TRUE(waitUntil([&] { return recorded(CursorEventType::leftMouseUp) == 1; }));

    // Stop, pressed as a person does: the press is seen (and recorded) well before
    // the release that clicks the button.
    PlainButton* stop = view.recordingContent()->stopButton();
    ASSERT_TRUE(stop->isVisible());
    // xdotool works in screen coordinates, so Stop's centre is mapped to global coordinates.
    const QPoint stopAt = stop->mapToGlobal(stop->rect().center());
    xdotool("mousemove", std::to_string(stopAt.x()), std::to_string(stopAt.y()));
    // The pointer must be over Stop before the press, so that Qt delivers the press to the button.
    ASSERT_TRUE(waitUntil([&] { return stop->underMouse(); }));
    xdotool("mousedown", "1");
    // A second leftMouseDown in the tracker is the press on Stop: the press is recorded live, and
    // metadata.json must still leave it out.
    ASSERT_TRUE(waitUntil([&] { return recorded(CursorEventType::leftMouseDown) == 2; }));
    xdotool("mouseup", "1");
    // The release completes the click on Stop and ends the recording.
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30s)) << "the click did not stop the recording";
    const auto folder = finished.at(0).at(0).value<std::optional<fs::path>>();
    ASSERT_TRUE(folder.has_value());

    auto metadata = loadRecordingMetadata(*folder);
    ASSERT_TRUE(metadata.ok());
    std::vector<CursorEvent> buttons;
    // Collects the left presses and releases. Any event other than a move that lands inside Stop's
    // rectangle fails the test.
    for (const CursorEvent& event : metadata->cursorEvents) {
        if (event.eventType == CursorEventType::leftMouseDown || event.eventType == CursorEventType::leftMouseUp) {
            buttons.push_back(event);
        }
        // Event coordinates are relative to the monitor, so its origin is added back to get a
        // global point for mapFromGlobal.
        const QPoint at(static_cast<int>(event.x) + monitor.x, static_cast<int>(event.y) + monitor.y);
        EXPECT_FALSE(event.eventType != CursorEventType::move && stop->rect().contains(stop->mapFromGlobal(at)))
            << "an event on Stop at " << event.timestamp << " s";
    }
    // Only the content click's press and release remain; the Stop press seen live above is gone.
    ASSERT_EQ(buttons.size(), 2u) << "only the click in the content";
    // The content click at global (300, 300) is stored relative to the monitor's origin.
    EXPECT_EQ(buttons[0].x, 300 - monitor.x);
    EXPECT_EQ(buttons[0].y, 300 - monitor.y);
    // The second event is the content release, not the release on Stop.
    EXPECT_EQ(buttons[1].eventType, CursorEventType::leftMouseUp);
}
