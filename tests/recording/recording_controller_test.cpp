#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/recording_folder_lock.h"
#include "model/recording_journal.h"
#include "model/recording_metadata.h"
#include "recording/camera_capture_service.h"
#include "recording/countdown_overlay_service.h"
#include "recording/cursor_tracking_service.h"
#include "recording/audio_capture_service.h"
#include "recording/recording_sources.h"
#include "recording/recording_view_model.h"
#include "recording/screen_capture_service.h"
#include "input_test_support.h"
#include "../ui/qt_test_app.h"
#include "recording_test_support.h"
// Xlib's macros must come after the Qt headers above.
#include "audio_buffer_fixture.h"
#include "capture_media_probe.h"
#include "capture_test_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace recording_test;

namespace {

XWindowInfo windowOf(int width, int height, std::string title = "Notes", std::string app = "editor",
                     std::vector<std::string> types = {}) {
    XWindowInfo w;
    w.windowID = 1;
    w.title = std::move(title);
    w.applicationName = std::move(app);
    w.width = width;
    w.height = height;
    w.isOnScreen = true;
    w.windowTypes = std::move(types);
    return w;
}

mode_t fileMode(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

bool waitForRefresh(RecordingViewModel& vm) {
    bool finished = false;
    QMetaObject::Connection connection =
        QObject::connect(&vm, &RecordingViewModel::refreshFinished, [&] { finished = true; });
    vm.refreshSources();
    const bool done = waitUntil([&] { return finished; }, 30s);
    QObject::disconnect(connection);
    return done;
}

// The index of the listed window with `id`, or -1.
int indexOfWindow(const RecordingViewModel& vm, unsigned long id) {
    for (size_t i = 0; i < vm.availableWindows().size(); ++i) {
        if (vm.availableWindows()[i].windowID == id) return static_cast<int>(i);
    }
    return -1;
}

// Starts at once (no countdown) and waits for the start to settle.
bool startNow(RecordingViewModel& vm) {
    bool done = false;
    vm.startRecording([&] { done = true; });
    return waitUntil([&] { return done; }, 30s) && vm.isRecording();
}

std::optional<fs::path> stopAndWait(RecordingViewModel& vm) {
    bool done = false;
    std::optional<fs::path> folder;
    vm.stopRecording([&](std::optional<fs::path> f) {
        folder = std::move(f);
        done = true;
    });
    waitUntil([&] { return done; }, 30s);
    return folder;
}

}  // namespace

TEST(RecordingSources, WindowFilterOffersOnlyRecordableWindows) {
    struct Case {
        const char* name;
        XWindowInfo window;
        bool offered;
    };
    XWindowInfo hidden = windowOf(500, 500);
    hidden.isOnScreen = false;
    const Case cases[] = {
        {"100 x 500 is too narrow", windowOf(100, 500), false},
        {"500 x 100 is too low", windowOf(500, 100), false},
        {"titled 101 x 101", windowOf(101, 101), true},
        {"untitled 300 x 199", windowOf(300, 199, ""), false},
        {"untitled 300 x 200", windowOf(300, 200, ""), true},
        {"application without a name", windowOf(500, 500, "Title", ""), false},
        {"not on screen", hidden, false},
        {"dock", windowOf(1920, 300, "Panel", "panel", {"_NET_WM_WINDOW_TYPE_DOCK"}), false},
        {"desktop", windowOf(1920, 1080, "Desktop", "files", {"_NET_WM_WINDOW_TYPE_DESKTOP"}), false},
        {"notification", windowOf(400, 150, "Mail", "notifier", {"_NET_WM_WINDOW_TYPE_NOTIFICATION"}), false},
        {"menu among other types",
         windowOf(300, 400, "", "app", {"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_MENU"}), false},
        {"normal window", windowOf(800, 600, "Doc", "app", {"_NET_WM_WINDOW_TYPE_NORMAL"}), true},
        {"dialog", windowOf(400, 300, "Save", "app", {"_NET_WM_WINDOW_TYPE_DIALOG"}), true},
    };
    for (const Case& c : cases) EXPECT_EQ(isRecordableWindow(c.window), c.offered) << c.name;
}

TEST(RecordingSources, ThumbnailsAre640WideWithTheSourcesAspect) {
    struct Case {
        int width, height;
        QSize expected;
    };
    const Case cases[] = {
        {1920, 1080, {640, 360}}, {800, 601, {640, 480}}, {1512, 982, {640, 415}}, {0, 100, {}}, {100, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(thumbnailSize(c.width, c.height), c.expected) << c.width << " x " << c.height;
    }
}

TEST(RecordingSources, ThumbnailsAreGrabbedFromTheDisplayAndFromAWindow) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    capture_test::TestWindow window(300, 200, 800, 601, "Thumbnail window");
    ASSERT_TRUE(window.isOpen());
    XDisplay display{std::string()};
    auto monitors = listXMonitors(display.get());
    ASSERT_TRUE(monitors && !monitors->empty());
    auto described = describeXWindow(display.get(), window.id());
    ASSERT_TRUE(described.ok());

    auto displayThumbnail = grabDisplayThumbnail({}, monitors->front());
    ASSERT_TRUE(displayThumbnail.ok()) << displayThumbnail.error();
    EXPECT_EQ(displayThumbnail->size(), thumbnailSize(monitors->front().width, monitors->front().height));
    auto windowThumbnail = grabWindowThumbnail({}, described.value());
    ASSERT_TRUE(windowThumbnail.ok()) << windowThumbnail.error();
    EXPECT_EQ(windowThumbnail->size(), QSize(640, 480));

    XWindowInfo gone = described.value();
    gone.windowID = 0x7ffffff;
    EXPECT_FALSE(grabWindowThumbnail({}, gone).ok());
}

TEST(RecordingSources, ThumbnailOfACoveredWindowShowsItsOwnPicture) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    // Its client draws it red only 150 ms after an exposure, as clients that
    // redraw on a timer tick do; then all but its top 18 rows go under blue.
    capture_test::ExposeDrawnWindow covered(200, 200, 600, 400, 0xff0000, 150ms, "Covered window");
    ASSERT_TRUE(covered.isOpen());
    capture_test::SolidWindow cover(100, 218, 800, 500, 0x0000ff);
    ASSERT_TRUE(cover.isOpen());
    XDisplay display{std::string()};
    ASSERT_TRUE(capture_test::isStackedAbove(display.get(), cover.id(), covered.id()));
    auto described = describeXWindow(display.get(), covered.id());
    ASSERT_TRUE(described.ok());

    // Patient beyond what a loaded machine needs: the client answers after 150 ms.
    XWindowRedrawWatch::Timing patient;
    patient.firstDrawingSeconds = 30;
    patient.limitSeconds = 60;
    auto thumbnail = grabWindowThumbnail({}, described.value(), patient);
    ASSERT_TRUE(thumbnail.ok()) << thumbnail.error();
    ASSERT_EQ(thumbnail->size(), QSize(640, 426));
    // The strip that showed and the parts that were covered are the window's own
    // red: neither the cover's blue nor the black of a pixmap nobody drew.
    for (const QPoint at : {QPoint(320, 5), QPoint(320, 213), QPoint(10, 420), QPoint(630, 420)}) {
        const QColor pixel = thumbnail->pixelColor(at);
        EXPECT_TRUE(pixel.red() > 200 && pixel.green() < 50 && pixel.blue() < 50)
            << "at " << at.x() << ", " << at.y() << ": " << pixel.name().toStdString();
    }
}

// Whether `picture` shows `rgb` at a few places spread over it.
bool showsColourAllOver(const QImage& picture, QRgb rgb) {
    for (const double fx : {0.02, 0.5, 0.98}) {
        for (const double fy : {0.02, 0.5, 0.98}) {
            const QColor pixel = picture.pixelColor(static_cast<int>(fx * (picture.width() - 1)),
                                                    static_cast<int>(fy * (picture.height() - 1)));
            if (std::abs(pixel.red() - qRed(rgb)) > 30 || std::abs(pixel.green() - qGreen(rgb)) > 30 ||
                std::abs(pixel.blue() - qBlue(rgb)) > 30) {
                return false;
            }
        }
    }
    return true;
}

TEST(RecordingSources, CoveredWindowsWaitForTheirClientsTogether) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    // Three windows whose clients draw only when let go, all but their top 18 rows
    // under a blue cover, and one window in the open, last in the list.
    const QRgb colours[] = {0xff0000, 0x00ff00, 0xffff00, 0xff00ff};
    std::vector<std::unique_ptr<capture_test::ExposeDrawnWindow>> clients;
    for (int i = 0; i < 4; ++i) {
        const bool isCovered = i < 3;
        clients.push_back(std::make_unique<capture_test::ExposeDrawnWindow>(
            isCovered ? 100 + 450 * i : 100, isCovered ? 200 : 700, 400, 300, colours[i], 20ms,
            "Client window " + std::to_string(i)));
        ASSERT_TRUE(clients.back()->isOpen()) << i;
        if (isCovered) clients.back()->holdDrawing(true);
    }
    capture_test::SolidWindow cover(50, 218, 1400, 400, 0x0000ff);
    ASSERT_TRUE(cover.isOpen());
    XDisplay display{std::string()};
    std::vector<XWindowInfo> windows;
    for (const auto& client : clients) {
        auto described = describeXWindow(display.get(), client->id());
        ASSERT_TRUE(described.ok()) << described.error();
        windows.push_back(described.value());
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(capture_test::isStackedAbove(display.get(), cover.id(), clients[i]->id()));

    // Patient beyond what a loaded machine needs: only a client's drawing ends a wait.
    XWindowRedrawWatch::Timing patient;
    patient.firstDrawingSeconds = 30;
    patient.limitSeconds = 60;
    std::mutex mutex;
    std::map<size_t, Result<QImage, std::string>> arrived;
    std::thread watching([&] {
        grabWindowThumbnails(
            {}, windows, [](const std::function<void()>& grab) { grab(); },
            [&](size_t index, Result<QImage, std::string> thumbnail) {
                std::lock_guard lock(mutex);
                arrived.emplace(index, std::move(thumbnail));
            },
            patient);
    });
    const auto hasArrived = [&](size_t index) {
        std::lock_guard lock(mutex);
        return arrived.count(index) > 0;
    };
    // The window in the open does not wait for the covered ones.
    EXPECT_TRUE(pollUntil([&] { return hasArrived(3); }));
    EXPECT_FALSE(hasArrived(0) || hasArrived(1) || hasArrived(2));
    // The last covered window's client draws: its picture comes while the two
    // listed before it still wait for theirs.
    clients[2]->holdDrawing(false);
    EXPECT_TRUE(pollUntil([&] { return hasArrived(2); }));
    EXPECT_FALSE(hasArrived(0) || hasArrived(1));
    clients[0]->holdDrawing(false);
    clients[1]->holdDrawing(false);
    watching.join();

    ASSERT_EQ(arrived.size(), 4u);
    for (const auto& [index, thumbnail] : arrived) {
        ASSERT_TRUE(thumbnail.ok()) << index << ": " << thumbnail.error();
        EXPECT_EQ(thumbnail->size(), QSize(640, 480)) << index;
        EXPECT_TRUE(showsColourAllOver(thumbnail.value(), colours[index])) << "window " << index;
    }
}

// The share of `picture`'s pixels that show `rgb`.
double shareOfColour(const QImage& picture, QRgb rgb) {
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    qsizetype matching = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            matching += std::abs(qRed(line[x]) - qRed(rgb)) <= 30 && std::abs(qGreen(line[x]) - qGreen(rgb)) <= 30 &&
                        std::abs(qBlue(line[x]) - qBlue(rgb)) <= 30;
        }
    }
    return pixels.isNull() ? 0 : double(matching) / (double(pixels.width()) * pixels.height());
}

// A source exactly as wide as a thumbnail is not scaled: its thumbnail still holds
// the picture once the grab's buffer has gone back to the grabber (and the grabber
// away), a window's as well as a display area's.
TEST(RecordingSources, ThumbnailsOfSourcesOfTheThumbnailsOwnSizeOwnTheirPixels) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    struct Case {
        int width, height;
        QRgb colour;
    };
    const Case cases[] = {{640, 400, 0x00ff00}, {640, 300, 0xff00ff}, {641, 400, 0xffff00}};
    XDisplay display{std::string()};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        capture_test::SolidWindow window(60, 80, c.width, c.height, c.colour);
        ASSERT_TRUE(window.isOpen());
        auto described = describeXWindow(display.get(), window.id());
        ASSERT_TRUE(described.ok()) << described.error();
        const QSize expected = thumbnailSize(c.width, c.height);

        auto windowThumbnail = grabWindowThumbnail({}, described.value());
        ASSERT_TRUE(windowThumbnail.ok()) << windowThumbnail.error();
        ASSERT_EQ(windowThumbnail->size(), expected);
        EXPECT_GT(shareOfColour(windowThumbnail.value(), c.colour), 0.99);

        // The area the window covers; the pointer may be drawn over a little of it.
        XMonitor area;
        area.x = 60;
        area.y = 80;
        area.width = c.width;
        area.height = c.height;
        auto areaThumbnail = grabDisplayThumbnail({}, area);
        ASSERT_TRUE(areaThumbnail.ok()) << areaThumbnail.error();
        ASSERT_EQ(areaThumbnail->size(), expected);
        EXPECT_GT(shareOfColour(areaThumbnail.value(), c.colour), 0.9);
    }
}

TEST(RecordingSources, AudioTrackFollowsTheSwitchAndTheWarmUp) {
    struct NoSession : AudioCaptureSession {};
    auto opener = [](const MicrophoneDevice&,
                     AudioCaptureService::BufferHandler) -> Result<std::unique_ptr<AudioCaptureSession>, std::string> {
        return std::unique_ptr<AudioCaptureSession>(new NoSession());
    };
    AudioCaptureService preparing(opener);
    ASSERT_TRUE(preparing.start({}).ok());
    AudioCaptureService ready(opener);
    ASSERT_TRUE(ready.start({}).ok());
    for (int i = 0; i < AudioCaptureService::kRequiredStableSamples; ++i) {
        ready.captureOutput(capture_test::bufferOfDepth(16));
    }
    ready.syncWithQueue();
    ASSERT_EQ(ready.state(), AudioCaptureService::State::ready);

    struct Case {
        const char* name;
        bool enabled;
        const AudioCaptureService* warmUp;
        AudioTrackSettings::Kind kind;
    };
    const Case cases[] = {
        {"microphone off", false, &ready, AudioTrackSettings::Kind::none},
        {"no warm-up", true, nullptr, AudioTrackSettings::Kind::none},
        {"warm-up not ready", true, &preparing, AudioTrackSettings::Kind::none},
        {"ready warm-up recommends its settings", true, &ready, AudioTrackSettings::Kind::outputSettings},
    };
    for (const Case& c : cases) {
        const AudioConfiguration configuration = audioConfiguration(c.enabled, c.warmUp);
        EXPECT_EQ(configuration.settings.kind, c.kind) << c.name;
        EXPECT_EQ(configuration.formatHint.has_value(), c.kind != AudioTrackSettings::Kind::none) << c.name;
        if (c.kind == AudioTrackSettings::Kind::outputSettings) {
            EXPECT_EQ(configuration.settings.settings.sampleRateHz, 48000) << c.name;
            EXPECT_EQ(configuration.settings.settings.channelCount, 1) << c.name;
            EXPECT_EQ(configuration.formatHint->bitsPerChannel, 16u) << c.name;
        }
    }
}

TEST(RecordingController, WindowThumbnailsArePublishedAsEachArrives) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    qtTestApp();
    // One window in the open, one under a cover whose client draws late.
    capture_test::SolidWindow open(100, 700, 400, 300, 0xff00ff);
    ASSERT_TRUE(open.isOpen());
    capture_test::ExposeDrawnWindow covered(200, 100, 600, 400, 0xff0000, 150ms, "Covered window");
    ASSERT_TRUE(covered.isOpen());
    capture_test::SolidWindow cover(100, 118, 800, 500, 0x0000ff);
    ASSERT_TRUE(cover.isOpen());
    XDisplay display{std::string()};
    std::vector<XWindowInfo> windows;
    for (unsigned long id : {open.id(), covered.id()}) {
        auto described = describeXWindow(display.get(), id);
        ASSERT_TRUE(described.ok()) << described.error();
        windows.push_back(described.value());
    }
    RecordingsFolder recordings;
    RecordingViewModel vm(testEnvironment(recordings.path(), 0));
    vm.setAvailableWindows(windows);
    vm.setWindowThumbnails({{0, QImage(16, 9, QImage::Format_RGB32)}});  // an earlier load's

    std::vector<QList<int>> published;
    QObject::connect(&vm, &RecordingViewModel::windowThumbnailsChanged,
                     [&] { published.push_back(vm.windowThumbnails().keys()); });
    bool done = false;
    vm.loadWindowThumbnails([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The old pictures go at once; then each new one is published on its own.
    ASSERT_EQ(published.size(), 3u);
    EXPECT_TRUE(published[0].isEmpty());
    EXPECT_EQ(published[1].size(), 1);
    EXPECT_EQ(published[2], (QList<int>{0, 1}));
    EXPECT_TRUE(showsColourAllOver(vm.windowThumbnails().value(0), 0xff00ff));
    EXPECT_EQ(vm.windowThumbnails().value(1).size(), QSize(640, 426));
}

TEST(RecordingController, RefreshListsSourcesThumbnailsAndDevicesThenWarmsUp) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    qtTestApp();
    capture_test::TestWindow window(200, 150, 640, 480, "Refresh window");
    giveApplicationName(window.id());
    RecordingsFolder recordings;
    RecordingViewModel vm(testEnvironment(recordings.path(), 2));
    ASSERT_TRUE(waitForRefresh(vm));

    ASSERT_FALSE(vm.availableDisplays().empty());
    EXPECT_EQ(vm.availableDisplays().front().width, 1920);
    const int index = indexOfWindow(vm, window.id());
    ASSERT_GE(index, 0);
    EXPECT_EQ(vm.availableWindows()[static_cast<size_t>(index)].title, "Refresh window");
    EXPECT_EQ(vm.displayThumbnails().value(0).size(), QSize(640, 360));
    EXPECT_EQ(vm.windowThumbnails().value(index).size(), QSize(640, 480));
    EXPECT_TRUE(vm.isCameraAvailable());
    EXPECT_EQ(vm.availableCameras().size(), 2u);
    bool hasSine = false;
    for (const auto& microphone : vm.availableMicrophones()) hasSine = hasSine || microphone.name == "sine";
    if (!hasSine) GTEST_SKIP() << "no sine source on this sound server";

    // The warm-up runs on the selected microphone and follows the switch.
    ASSERT_TRUE(waitUntil([&] { return vm.controller().audioWarmUpService() != nullptr; }, 10s));
    vm.setAudioEnabled(false);
    vm.restartAudioWarmUp();
    EXPECT_EQ(vm.controller().audioWarmUpService(), nullptr);
    vm.setAudioEnabled(true);
    vm.restartAudioWarmUp();
    EXPECT_TRUE(waitUntil([&] { return vm.controller().audioWarmUpService() != nullptr; }, 10s));

    // A microphone that cannot be opened gives no warm-up and says why.
    vm.setAvailableMicrophones({{"no-such-source", "Missing"}});
    vm.setSelectedMicrophoneIndex(0);
    StderrCapture output;
    vm.restartAudioWarmUp();
    EXPECT_EQ(vm.controller().audioWarmUpService(), nullptr);
    processEventsFor(1500ms);
    EXPECT_EQ(vm.controller().audioWarmUpService(), nullptr);
    EXPECT_NE(output.take().find("Audio warm-up failed: "), std::string::npos);
}

TEST(RecordingController, RefreshWithoutADisplayListsNothing) {
    qtTestApp();
    RecordingsFolder recordings;
    RecordingEnvironment environment = testEnvironment(recordings.path());
    environment.displayName = ":9999";
    RecordingViewModel vm(environment);
    StderrCapture output;
    ASSERT_TRUE(waitForRefresh(vm));
    EXPECT_NE(output.take().find("Failed to get shareable content: "), std::string::npos);
    EXPECT_TRUE(vm.availableDisplays().empty());
    EXPECT_TRUE(vm.availableWindows().empty());
    EXPECT_TRUE(vm.availableCameras().empty());
    EXPECT_TRUE(vm.availableMicrophones().empty());
    EXPECT_EQ(vm.controller().audioWarmUpService(), nullptr);
}

TEST(RecordingController, CountdownStartsOnceThenRecordsAndStopsIntoAFolder) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    qtTestApp();
    RecordingsFolder recordings;
    RecordingViewModel vm(testEnvironment(recordings.path()));
    ASSERT_TRUE(waitForRefresh(vm));
    vm.setCameraEnabled(true);
    const bool hasMicrophone = waitUntil(
        [&] {
            return vm.controller().audioWarmUpService() &&
                   vm.controller().audioWarmUpService()->state() == AudioCaptureService::State::ready;
        },
        10s);

    // Every change of the two flags, in order.
    std::vector<std::string> changes;
    QObject::connect(&vm, &RecordingViewModel::isCountingDownChanged,
                     [&](bool v) { changes.push_back(v ? "counting" : "counted"); });
    QObject::connect(&vm, &RecordingViewModel::isStartingChanged,
                     [&](bool v) { changes.push_back(v ? "starting" : "started"); });
    int onStartedCalls = 0;
    bool recordingWhenStarted = false;
    vm.startCountdown([&] {
        ++onStartedCalls;
        recordingWhenStarted = vm.isRecording();
    });
    ASSERT_TRUE(vm.isCountingDown());
    ASSERT_NE(vm.countdownOverlayService(), nullptr);
    EXPECT_EQ(vm.countdownOverlayService()->countdownValue(), 5);
    CountdownOverlayService* first = vm.countdownOverlayService();
    vm.startCountdown([&] { ++onStartedCalls; });  // ignored while counting down
    EXPECT_EQ(vm.countdownOverlayService(), first);

    ASSERT_TRUE(waitUntil([&] { return vm.isStarting(); }, 10s));
    EXPECT_FALSE(vm.isCountingDown());
    EXPECT_EQ(vm.countdownOverlayService(), nullptr);
    vm.startCountdown([&] { ++onStartedCalls; });  // ignored while starting
    EXPECT_FALSE(vm.isCountingDown());
    ASSERT_TRUE(waitUntil([&] { return vm.isRecording(); }, 30s));
    EXPECT_EQ(onStartedCalls, 1);
    EXPECT_TRUE(recordingWhenStarted);
    EXPECT_EQ(changes, (std::vector<std::string>{"counting", "starting", "counted", "started"}));

    // The elapsed time counts from the first frame in tenths.
    ASSERT_TRUE(waitUntil([&] { return vm.elapsedTime() > 1.5; }, 20s));
    const std::optional<fs::path> folder = stopAndWait(vm);
    ASSERT_TRUE(folder.has_value());
    EXPECT_FALSE(vm.isRecording());
    EXPECT_EQ(vm.elapsedTime(), 0);
    EXPECT_FALSE(vm.controller().outputURL().has_value());
    EXPECT_EQ(vm.controller().cameraCaptureService(), nullptr);
    EXPECT_NE(vm.controller().screenCaptureService(), nullptr);  // kept, stopped, until the next start
    EXPECT_EQ(folder->parent_path(), recordings.path());

    for (const char* name : {"video.mov", "camera.mov", "metadata.json", "cursor_0.png"}) {
        EXPECT_TRUE(fs::exists(*folder / name)) << name;
        EXPECT_EQ(fileMode(*folder / name), 0600u) << name;
    }
    auto metadata = loadRecordingMetadata(*folder);
    ASSERT_TRUE(metadata.ok()) << metadata.error();
    EXPECT_EQ(metadata->screenWidth, 1920);
    EXPECT_EQ(metadata->screenHeight, 1080);
    EXPECT_GT(metadata->duration, 1.5);
    EXPECT_TRUE(metadata->hasCameraRecording);
    EXPECT_GE(metadata->cameraStartDelay, 0);
    const auto streams = capture_test::probeStreams(*folder / "video.mov");
    std::map<std::string, double> ends;  // of each track
    for (const auto& stream : streams) {
        ends[stream.at("codec_type")] = std::stod(stream.at("start_time")) + std::stod(stream.at("duration"));
    }
    // A microphone track exactly when the warm-up was ready; the camera ran that
    // microphone, and the flag says whether its sound reached the track (the
    // test display's sine source may start only after a fresh stream's first
    // second). The track lasts as long as the video, silent where no sound came.
    EXPECT_EQ(ends.count("audio"), hasMicrophone ? 1u : 0u);
    if (ends.count("audio")) {
        const std::vector<float> samples = capture_test::audioSamples(*folder / "video.mov");
        EXPECT_EQ(metadata->hasAudioRecording, capture_test::rms(samples, 0, samples.size()) > 0.01);
        EXPECT_NEAR(ends.at("audio"), ends.at("video"), 0.05);
    } else {
        EXPECT_FALSE(metadata->hasAudioRecording);
    }

    // A stop with nothing recording returns no folder and changes nothing.
    EXPECT_FALSE(stopAndWait(vm).has_value());
}

TEST(RecordingController, VideoAndSoundLastToStopAndTheMetadataSaysSo) {
    // The test display's sine source hands over sound ahead of the clock, the
    // way some sound servers deliver seconds at a time: the track still ends at Stop.
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    qtTestApp();
    RecordingsFolder recordings;
    RecordingViewModel vm(testEnvironment(recordings.path()));
    ASSERT_TRUE(waitForRefresh(vm));
    ASSERT_TRUE(waitUntil(
        [&] {
            return vm.controller().audioWarmUpService() &&
                   vm.controller().audioWarmUpService()->state() == AudioCaptureService::State::ready;
        },
        20s))
        << "the test display's sine source";
    ASSERT_TRUE(startNow(vm));
    ASSERT_TRUE(waitUntil([&] { return vm.elapsedTime() > 2.5; }, 20s));
    const std::optional<fs::path> folder = stopAndWait(vm);
    ASSERT_TRUE(folder.has_value());

    auto metadata = loadRecordingMetadata(*folder);
    ASSERT_TRUE(metadata.ok()) << metadata.error();
    ASSERT_TRUE(metadata->hasAudioRecording);
    // Where each track ends: the stream's start and length as the file holds them.
    std::map<std::string, double> ends;
    for (const auto& stream : capture_test::probeStreams(*folder / "video.mov")) {
        ends[stream.at("codec_type")] = std::stod(stream.at("start_time")) + std::stod(stream.at("duration"));
    }
    ASSERT_EQ(ends.size(), 2u);
    constexpr double kFrame = 1.0 / ScreenCaptureService::kFrameRate;
    const double video = ends.at("video");
    const double audio = ends.at("audio");
    ASSERT_GT(video, 2.5);
    EXPECT_NEAR(audio, video, kFrame + 1e-3);
    EXPECT_NEAR(metadata->duration, video, 0.05);
    EXPECT_NEAR(metadata->duration, audio, 0.05);
    // The last frame is shown until the video's end.
    const std::vector<double> frames = capture_test::videoFrameTimes(*folder / "video.mov");
    ASSERT_FALSE(frames.empty());
    EXPECT_NEAR(*std::max_element(frames.begin(), frames.end()) + kFrame, video, kFrame + 1e-3);
}

// Record pressed and counted down, then the start fails: the user is told what
// failed (the notice the screen hands to the library's alert), no folder is
// left, and a warm-up handed to the camera is opened again.
TEST(RecordingController, StartsThatFailSayWhyLeaveNoFolderAndRestoreTheWarmUp) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    qtTestApp();
    // What the test changes, set up before the view model, kept until it is gone.
    struct Setup {
        RecordingsFolder recordings;
        std::optional<capture_test::TestWindow> window;
    };
    struct Case {
        const char* name;
        std::function<void(Setup&, RecordingEnvironment&)> breakIt;
        std::function<void(Setup&, RecordingViewModel&)> select;
        std::function<void(Setup&, RecordingViewModel&)> duringCountdown;
        std::function<std::string(const Setup&)> notice;
    };
    auto nothing = [](Setup&, RecordingViewModel&) {};
    const Case cases[] = {
        {"camera that fails to open",
         [](Setup&, RecordingEnvironment& e) {
             e.openCamera = [](const CameraDevice&) -> Result<std::unique_ptr<CameraFrameSource>, std::string> {
                 return fail(std::string("Could not open the camera /dev/video9: No such device"));
             };
         },
         [](Setup&, RecordingViewModel& vm) { vm.setCameraEnabled(true); }, nothing,
         [](const Setup&) { return "Nothing was recorded: Could not open the camera /dev/video9: No such device."; }},
        {"recordings folder that is a regular file",
         [](Setup& s, RecordingEnvironment& e) {
             const fs::path blocked = s.recordings.path() / "Ostraval";
             std::ofstream(blocked) << "not a folder";
             e.createRecordingDirectory = [blocked] {
                 return ::createRecordingDirectory(blocked, std::chrono::system_clock::now());
             };
         },
         nothing, nothing,
         [](const Setup& s) {
             return "Nothing was recorded: Could not create " + (s.recordings.path() / "Ostraval").string() +
                    ": Not a directory.";
         }},
        {"window closed during the countdown",
         [](Setup& s, RecordingEnvironment&) {
             s.window.emplace(120, 120, 400, 300, "Closing window");
             giveApplicationName(s.window->id());
         },
         [](Setup& s, RecordingViewModel& vm) {
             vm.setCaptureMode(CaptureMode::window);
             vm.setSelectedWindowIndex(indexOfWindow(vm, s.window->id()));
         },
         [](Setup& s, RecordingViewModel&) { s.window.reset(); },
         [](const Setup&) { return "Nothing was recorded: The window no longer exists."; }},
        {"display gone during the countdown", [](Setup&, RecordingEnvironment&) {}, nothing,
         [](Setup&, RecordingViewModel& vm) { vm.setAvailableDisplays({}); },
         [](const Setup&) { return "Nothing was recorded: The display to record is no longer available."; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Setup setup;
        RecordingEnvironment environment = testEnvironment(setup.recordings.path());
        environment.countdownTickMs = 100;
        c.breakIt(setup, environment);
        std::optional<fs::path> folder = fs::path("unset");
        QString notice;
        bool reported = false;
        RecordingViewModel vm(environment);
        QObject::connect(&vm, &RecordingViewModel::stopProblem, [&](const QString& text) { notice = text; });
        QObject::connect(&vm, &RecordingViewModel::recordingStoppedOnFailure, [&](const std::optional<fs::path>& f) {
            folder = f;
            reported = true;
        });
        ASSERT_TRUE(waitForRefresh(vm));
        const bool warm = waitUntil(
            [&] {
                return vm.controller().audioWarmUpService() &&
                       vm.controller().audioWarmUpService()->state() == AudioCaptureService::State::ready;
            },
            10s);
        c.select(setup, vm);
        ASSERT_TRUE(vm.choice().hasSource());
        const std::vector<fs::path> before = setup.recordings.recordings();

        StderrCapture output;
        bool started = false;
        vm.startCountdown([&] { started = true; });
        ASSERT_TRUE(vm.isCountingDown());
        c.duringCountdown(setup, vm);
        ASSERT_TRUE(waitUntil([&] { return reported; }, 30s)) << "the failed start was not reported";
        const std::string printed = output.take();
        EXPECT_NE(printed.find("Failed to start recording: "), std::string::npos) << printed;
        EXPECT_EQ(notice.toStdString(), c.notice(setup));
        EXPECT_FALSE(folder.has_value());
        EXPECT_FALSE(started);
        EXPECT_FALSE(vm.isRecording());
        EXPECT_FALSE(vm.isStarting());
        EXPECT_FALSE(vm.isCountingDown());
        EXPECT_EQ(setup.recordings.recordings(), before) << "a folder was left behind";
        if (warm) {
            // A warm-up handed to the camera is opened again for the next try.
            EXPECT_TRUE(waitUntil([&] { return vm.controller().audioWarmUpService() != nullptr; }, 10s));
        }
    }
}

TEST(RecordingController, WindowIsRecordedAtItsFrameWhenTheRecordingStarts) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    qtTestApp();
    capture_test::TestWindow window(100, 100, 400, 300, "Moving window");
    giveApplicationName(window.id());
    RecordingsFolder recordings;
    RecordingViewModel vm(testEnvironment(recordings.path()));
    ASSERT_TRUE(waitForRefresh(vm));
    const int index = indexOfWindow(vm, window.id());
    ASSERT_GE(index, 0);
    vm.setCaptureMode(CaptureMode::window);
    vm.setSelectedWindowIndex(index);
    vm.setAudioEnabled(false);
    vm.restartAudioWarmUp();
    {
        XDisplay display{std::string()};
        XMoveResizeWindow(display.get(), window.id(), 250, 220, 520, 360);
        XSync(display.get(), False);
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            XDisplay display{std::string()};
            auto now = describeXWindow(display.get(), window.id());
            return now && now->width == 520 && now->x == 250;
        },
        5s));
    ASSERT_TRUE(startNow(vm));
    EXPECT_EQ(vm.controller().capturedWidth(), 520);
    EXPECT_EQ(vm.controller().capturedHeight(), 360);
    ASSERT_NE(vm.controller().cursorTrackingService(), nullptr);
    EXPECT_EQ(vm.controller().cursorTrackingService()->captureFrame(), Rect(250, 220, 520, 360));
    waitUntil([&] { return vm.elapsedTime() > 0.5; }, 10s);
    const auto folder = stopAndWait(vm);
    ASSERT_TRUE(folder.has_value());
    const auto streams = capture_test::probeStreams(*folder / "video.mov");
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams[0].at("width"), "520");
    EXPECT_EQ(streams[0].at("height"), "360");
    EXPECT_EQ(streams.size(), 1u) << "audio switched off: no audio track";
    auto metadata = loadRecordingMetadata(*folder);
    ASSERT_TRUE(metadata.ok());
    EXPECT_EQ(metadata->screenWidth, 520);
    EXPECT_FALSE(metadata->hasAudioRecording);
    EXPECT_FALSE(metadata->hasCameraRecording);
}

TEST(RecordingController, OverlappingStopsWaitForOneStopAndShareItsFolder) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    qtTestApp();
    RecordingsFolder recordings;
    RecordingViewModel vm(testEnvironment(recordings.path()));
    ASSERT_TRUE(waitForRefresh(vm));
    ASSERT_TRUE(startNow(vm));
    waitUntil([&] { return vm.elapsedTime() > 0.5; }, 10s);

    std::vector<std::optional<fs::path>> results;
    std::vector<bool> metadataThere;
    auto completion = [&](std::optional<fs::path> folder) {
        metadataThere.push_back(folder && fs::exists(*folder / "metadata.json"));
        results.push_back(std::move(folder));
    };
    vm.stopRecording(completion);
    EXPECT_TRUE(vm.isStopping());
    EXPECT_TRUE(vm.isRecording());
    vm.stopRecording(completion);
    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }, 30s));
    ASSERT_TRUE(results[0].has_value());
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(metadataThere, (std::vector<bool>{true, true}));
    EXPECT_FALSE(vm.isStopping());
}

// The recording holds its folder from its start until its files are written, so
// that no other copy of the program moves or removes it (a second hold, even in
// this process, finds it held); the editor that the stop's completion opens takes
// the hold over; a folder that none takes over is free once the stop is done.
TEST(RecordingController, TheFolderIsHeldUntilItsFilesAreWrittenThenHandedOver) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    qtTestApp();
    for (const bool takenOver : {true, false}) {
        SCOPED_TRACE(takenOver ? "an editor takes it over" : "none takes it over");
        RecordingsFolder recordings;
        RecordingViewModel vm(testEnvironment(recordings.path()));
        ASSERT_TRUE(waitForRefresh(vm));
        ASSERT_TRUE(startNow(vm));
        ASSERT_TRUE(vm.controller().outputURL().has_value());
        const fs::path folder = *vm.controller().outputURL();
        EXPECT_EQ(RecordingFolderLock(folder).state(), RecordingFolderLock::State::heldByOther);
        EXPECT_TRUE(hasRunningRecordingJournal(folder));
        waitUntil([&] { return vm.elapsedTime() > 0.5; }, 10s);

        bool done = false;
        std::optional<RecordingFolderLock::State> whileStopping;
        std::unique_ptr<RecordingFolderLock> editor;
        vm.stopRecording([&](std::optional<fs::path> stopped) {
            done = true;
            ASSERT_EQ(stopped, folder);
            EXPECT_TRUE(loadRecordingMetadata(folder).ok()) << "the files are written before the hold is handed on";
            if (takenOver) editor = std::make_unique<RecordingFolderLock>(folder);
        });
        // The stop writes the files on the pool meanwhile.
        whileStopping = RecordingFolderLock(folder).state();
        ASSERT_TRUE(waitUntil([&] { return done; }, 30s));
        EXPECT_EQ(whileStopping, RecordingFolderLock::State::heldByOther);
        if (takenOver) {
            ASSERT_TRUE(editor);
            EXPECT_EQ(editor->state(), RecordingFolderLock::State::held) << "the editor saves its edits";
            EXPECT_EQ(RecordingFolderLock(folder).state(), RecordingFolderLock::State::heldByOther);
            editor.reset();
        }
        EXPECT_EQ(RecordingFolderLock(folder).state(), RecordingFolderLock::State::held);
        EXPECT_FALSE(hasRunningRecordingJournal(folder));
    }
}

TEST(RecordingController, ReleasingTheControllerFinishesOrUndoesWhatRuns) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    qtTestApp();
    {
        SCOPED_TRACE("during the countdown");
        RecordingsFolder recordings;
        auto vm = std::make_unique<RecordingViewModel>(testEnvironment(recordings.path()));
        ASSERT_TRUE(waitForRefresh(*vm));
        bool started = false;
        vm->startCountdown([&] { started = true; });
        ASSERT_TRUE(vm->isCountingDown());
        vm.reset();
        processEventsFor(500ms);
        EXPECT_FALSE(started);
        EXPECT_TRUE(recordings.recordings().empty());
    }
    {
        SCOPED_TRACE("while starting");
        RecordingsFolder recordings;
        auto vm = std::make_unique<RecordingViewModel>(testEnvironment(recordings.path()));
        ASSERT_TRUE(waitForRefresh(*vm));
        vm->startRecording();
        EXPECT_TRUE(vm->isStarting());
        vm.reset();
        EXPECT_TRUE(recordings.recordings().empty());
    }
    {
        SCOPED_TRACE("while recording");
        RecordingsFolder recordings;
        auto vm = std::make_unique<RecordingViewModel>(testEnvironment(recordings.path()));
        ASSERT_TRUE(waitForRefresh(*vm));
        ASSERT_TRUE(startNow(*vm));
        waitUntil([&] { return vm->elapsedTime() > 0.5; }, 10s);
        vm.reset();
        const auto folders = recordings.recordings();
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_TRUE(loadRecordingMetadata(folders[0]).ok());
        EXPECT_TRUE(fs::exists(folders[0] / "video.mov"));
    }
    {
        SCOPED_TRACE("while stopping");
        RecordingsFolder recordings;
        auto vm = std::make_unique<RecordingViewModel>(testEnvironment(recordings.path()));
        ASSERT_TRUE(waitForRefresh(*vm));
        ASSERT_TRUE(startNow(*vm));
        waitUntil([&] { return vm->elapsedTime() > 0.5; }, 10s);
        std::optional<fs::path> folder;
        vm->stopRecording([&](std::optional<fs::path> f) { folder = std::move(f); });
        vm.reset();
        ASSERT_TRUE(folder.has_value());
        EXPECT_TRUE(loadRecordingMetadata(*folder).ok());
    }
}

TEST(RecordingController, CancelledCountdownClosesTheOverlayAndMakesNoFolder) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    qtTestApp();
    RecordingsFolder recordings;
    RecordingViewModel vm(testEnvironment(recordings.path()));
    ASSERT_TRUE(waitForRefresh(vm));
    bool started = false;
    vm.startCountdown([&] { started = true; });
    ASSERT_NE(vm.countdownOverlayService(), nullptr);
    vm.cancelCountdown();
    EXPECT_FALSE(vm.isCountingDown());
    EXPECT_EQ(vm.countdownOverlayService(), nullptr);
    processEventsFor(600ms);
    EXPECT_FALSE(started);
    EXPECT_FALSE(vm.isStarting());
    EXPECT_TRUE(recordings.recordings().empty());
}
