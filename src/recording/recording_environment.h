// RecordingEnvironment: what the recording controller is given to work with,
// held by value by the controller and copied into each of its pool jobs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/pulse_sources.h"
#include "platform/camera/camera_devices.h"
#include "platform/camera/camera_frame_source.h"
#include "recording/countdown_overlay_window.h"
#include "support/result.h"

class InputMonitoringService;

// Where the controller finds its devices and folders. The defaults are the
// machine's own; tests give generated cameras, chosen microphones and a
// private recordings folder. Each function may run on a pool thread.
struct RecordingEnvironment {
    std::string displayName;  // the X display; empty means $DISPLAY
    std::function<bool()> requestCameraAccess;
    std::function<std::vector<CameraDevice>()> availableCameras;
    std::function<bool()> requestMicrophoneAccess;
    std::function<std::vector<MicrophoneDevice>()> availableMicrophones;
    // Opens a camera for recording (a V4L2 device by default).
    std::function<Result<std::unique_ptr<CameraFrameSource>, std::string>(const CameraDevice&)> openCamera;
    // Makes the folder of a new recording (under the recordings folder by default).
    std::function<Result<std::filesystem::path, std::string>()> createRecordingDirectory;
    // The keystroke helper; helperExecutablePath() when unset.
    std::optional<std::string> helperPath;
    // The probe whose isGranted the tracker updates; the shared one when null.
    InputMonitoringService* inputMonitoring = nullptr;
    int countdownTickMs = 1000;
    // Stands in for the screen file's disk (tests): see ScreenCaptureService::writeFault.
    std::function<std::optional<std::string>(int64_t framesWritten)> screenWriteFault;
    // A display capture iconifies this process's windows first, unless no tray
    // can offer Stop meanwhile: then they stay up (and are recorded).
    bool minimiseOwnWindows = true;
    std::function<bool()> isTrayAvailable;  // none: a tray is assumed
    // Whether a compositing manager runs; none: the countdown asks the X server.
    std::function<bool()> hasCompositingManager;
    // The countdown's window, given by the recording screen; none: no window shows.
    CountdownOverlayWindowFactory countdownWindow;
    // Run after the countdown's window has closed and the screen has left the
    // countdown, before the capture starts: returns once the X server no longer
    // shows that window and this process's windows are drawn as they now are, so
    // the first frame holds neither. Given by the recording screen; none: nothing
    // is waited for.
    std::function<void()> settleScreen;

    // The machine's devices, recordings folder and keystroke helper.
    static RecordingEnvironment system();
};
