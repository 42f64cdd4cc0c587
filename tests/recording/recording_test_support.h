// Shared pieces of the recording controller's tests (and of the recording
// screen's): an environment with a generated camera, the test display's
// microphones, the built keystroke helper and a private recordings folder, and
// waits that run the event loop.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model/recordings_folder.h"
#include "platform/audio/pulse_sources.h"
#include "platform/camera/generated_frame_source.h"
#include "recording/recording_view_model.h"
// Xlib's macros must follow the Qt headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/x11/x_display.h"

namespace recording_test {

inline std::string builtHelper() { return std::string(OSTRAVAL_BIN_DIR) + "/ZumiKeys"; }

// A recordings folder of the test's own, removed with it.
class RecordingsFolder {
public:
    RecordingsFolder() {
        char pattern[] = "/tmp/ostraval-recordings-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~RecordingsFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    // The recording folders made in it so far.
    std::vector<std::filesystem::path> recordings() const {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path_, error)) found.push_back(entry.path());
        return found;
    }

private:
    std::filesystem::path path_;
};

// Cameras generated in memory, the sound server's microphones (the test
// display's sine source), the built helper, a short countdown.
inline RecordingEnvironment testEnvironment(const std::filesystem::path& recordings, int cameraCount = 1) {
    RecordingEnvironment environment = RecordingEnvironment::system();
    environment.requestCameraAccess = [] { return true; };
    environment.availableCameras = [cameraCount] {
        std::vector<CameraDevice> cameras;
        for (int i = 0; i < cameraCount; ++i) {
            cameras.push_back({"generated:" + std::to_string(i), "Generated Camera " + std::to_string(i + 1)});
        }
        return cameras;
    };
    environment.openCamera = [](const CameraDevice&) -> Result<std::unique_ptr<CameraFrameSource>, std::string> {
        return std::unique_ptr<CameraFrameSource>(new GeneratedFrameSource(320, 240, CameraPixelFormat::yuyv, 30));
    };
    environment.createRecordingDirectory = [recordings] {
        return ::createRecordingDirectory(recordings, std::chrono::system_clock::now());
    };
    environment.helperPath = builtHelper();
    environment.countdownTickMs = 40;
    return environment;
}

// Gives a test window the WM_CLASS an application's window has, so the
// controller offers it (a window without an owning application is left out).
inline void giveApplicationName(unsigned long windowID, const char* name = "ostraval-test") {
    XDisplay display{std::string()};
    if (!display) return;
    XClassHint hint{};
    hint.res_name = const_cast<char*>(name);
    hint.res_class = const_cast<char*>(name);
    XSetClassHint(display.get(), windowID, &hint);
    XSync(display.get(), False);
}

// Captures what the code under test logs on standard error.
class StderrCapture {
public:
    StderrCapture() { testing::internal::CaptureStderr(); }
    ~StderrCapture() {
        if (!taken_) (void)testing::internal::GetCapturedStderr();
    }
    std::string take() {
        taken_ = true;
        return testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};

}  // namespace recording_test
