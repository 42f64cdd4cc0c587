// The recording road's start and stop, repeated in one process as a person who
// records all day would: the countdown, the capture with the microphone, the
// tracker with its keystroke helper, the stop with its files. Every cycle must
// leave a complete folder and no helper behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "model/recording_metadata.h"
#include "recording/cursor_tracking_service.h"
#include "recording/audio_capture_service.h"
#include "recording/recording_view_model.h"
#include "input_test_support.h"
#include "../ui/qt_test_app.h"
#include "recording_test_support.h"
// Xlib's macros must come after the Qt headers above.
#include "capture_media_probe.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace recording_test;

TEST(RecordingStartStop, ThirtyCyclesEachLeaveACompleteFolder) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    qtTestApp();
    RecordingsFolder recordings;
    RecordingViewModel vm(testEnvironment(recordings.path()));
    bool refreshed = false;
    QObject::connect(&vm, &RecordingViewModel::refreshFinished, [&] { refreshed = true; });
    vm.refreshSources();
    ASSERT_TRUE(waitUntil([&] { return refreshed; }, 30s));
    ASSERT_FALSE(vm.availableDisplays().empty());

    constexpr int kCycles = 30;
    std::set<fs::path> folders;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle + 1));
        // The warm-up the recording screen restarts after each stop (the
        // microphone goes into the recording when it is ready in time).
        waitUntil(
            [&] {
                return vm.controller().audioWarmUpService() &&
                       vm.controller().audioWarmUpService()->state() == AudioCaptureService::State::ready;
            },
            10s);

        bool onStarted = false;
        vm.startCountdown([&] { onStarted = true; });
        ASSERT_TRUE(vm.isCountingDown());
        ASSERT_TRUE(waitUntil([&] { return vm.isRecording() || (!vm.isCountingDown() && !vm.isStarting()); }, 60s));
        ASSERT_TRUE(vm.isRecording()) << "the start failed";
        EXPECT_TRUE(onStarted);
        ASSERT_NE(vm.controller().cursorTrackingService(), nullptr);
        const int helper = vm.controller().cursorTrackingService()->helperPID();
        EXPECT_GT(helper, 0) << "no keystroke helper";

        ASSERT_TRUE(waitUntil([&] { return vm.elapsedTime() >= 1.0; }, 30s));
        bool stopped = false;
        std::optional<fs::path> folder;
        vm.stopRecording([&](std::optional<fs::path> f) {
            folder = std::move(f);
            stopped = true;
        });
        ASSERT_TRUE(waitUntil([&] { return stopped; }, 60s));
        ASSERT_TRUE(folder.has_value());
        EXPECT_TRUE(folders.insert(*folder).second) << "folder used twice: " << *folder;
        if (helper > 0) {
            EXPECT_TRUE(processIsGone(helper)) << "helper " << helper << " outlived the stop";
        }

        auto metadata = loadRecordingMetadata(*folder);
        ASSERT_TRUE(metadata.ok()) << *folder << ": " << metadata.error();
        EXPECT_GE(metadata->duration, 1.0);
        EXPECT_TRUE(fs::exists(*folder / "cursor_0.png"));
        EXPECT_FALSE(capture_test::videoFrameTimes(*folder / "video.mov").empty()) << *folder << ": no frame decodes";

        vm.restartAudioWarmUp();
    }
    EXPECT_EQ(recordings.recordings().size(), static_cast<size_t>(kCycles));
}
