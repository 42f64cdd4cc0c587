/*
 * Runs one recording start on a pool thread and takes it all back if any step fails. run first
 * measures the source, reading a window's frame afresh from the X server. It then builds and
 * prepares the cursor tracker and hands it to the controller's thread, creates the recording
 * folder with its lock and journal, and starts the screen capture and, if asked, the camera. Every
 * failure goes through failWith, which stores the message and calls undo, so undo must cope with a
 * start stopped at any of these steps.
 */
#include "recording/recording_start_job.h"

#include <system_error>

#include "model/recording_folder_layout.h"
#include "platform/x11/x_display.h"
#include "recording/camera_capture_service.h"
#include "recording/audio_capture_service.h"
#include "recording/recording_log.h"
#include "recording/screen_capture_service.h"

void RecordingController::StartJob::run() {
    // Every early exit returns through this: the message becomes the job's error, and undo removes
    // whatever was made so far, leaving ok false.
    auto failWith = [this](std::string message) {
        error = std::move(message);
        undo();
    };
    if (mode == CaptureMode::window) {
        // The window's frame now, not the listing's: it may have moved or
        // changed size since the sources were listed.
        XDisplay display(environment.displayName);
        if (!display) return failWith("Cannot open the X display.");
        auto described = describeXWindow(display.get(), window.windowID);
        if (!described) return failWith(described.error());
        window = described.value();
        capturedWidth = window.width;
        capturedHeight = window.height;
        // The tracker's frame is the captured area itself, a window or a monitor, at its position
        // and size.
        trackerFrame = Rect(window.x, window.y, window.width, window.height);
    } else {
        capturedWidth = display.width;
        capturedHeight = display.height;
        trackerFrame = Rect(display.x, display.y, display.width, display.height);
    }
    // Its X connections and the cursor theme are waited for here, not on the
    // controller's thread, and before the capture keeps the X server busy.
    tracker = std::make_unique<CursorTrackingService>(trackerFrame, inputMonitoring);
    if (environment.helperPath) tracker->setHelperPath(environment.helperPath);
    tracker->prepareTracking();
    // Moved only after prepareTracking has run on this thread; from here the tracker lives on the
    // controller's thread even if a later step fails.
    tracker->moveToThread(controllerThread);

    // With no folder maker in the environment nothing can be written, so the start fails before
    // any capture.
    if (!environment.createRecordingDirectory) return failWith("No recordings folder.");
    auto made = environment.createRecordingDirectory();
    if (!made) return failWith(made.error());
    folder = made.value();
    folderLock = std::make_unique<RecordingFolderLock>(*folder);
    if (folderLock->state() != RecordingFolderLock::State::held) {
        // Recorded all the same: only another copy's library cannot tell that it is.
        logRecordingWarning("Could not hold the recording folder " + folder->string() + ": ",
                            folderLock->error().empty() ? "another holds it" : folderLock->error());
    }
    const std::filesystem::path videoURL = *folder / kRecordingVideoFileName;
    auto opened = RecordingJournal::create(*folder);
    if (!opened) return failWith(opened.error());
    journal = std::move(opened.value());

    if (mode == CaptureMode::display) {
        // Only a whole-display capture minimises the program's own windows; the list is kept so
        // undo can restore them.
        if (environment.minimiseOwnWindows) minimisedWindows = minimiseOwnWindows(environment.displayName);
        auto started =
            screen->startCapture(ScreenContentFilter::forDisplay(display, environment.displayName), display.width,
                                 display.height, videoURL, false, audio.settings, audio.formatHint);
        if (!started) return failWith(started.error());
    } else {
        auto started =
            screen->startWindowCapture(window, videoURL, audio.settings, audio.formatHint, environment.displayName);
        if (!started) return failWith(started.error());
    }

    if (useCamera) {
        if (warmUpForCamera) {
            // warmUpStopped records that the warm-up is already stopped, even if the camera then
            // fails to start.
            warmUpForCamera->stopWarmUp();
            warmUpStopped = true;
        }
        if (!environment.openCamera) return failWith(cameraErrorMessage(CameraError::cannotAddInput));
        auto source = environment.openCamera(cameraDevice);
        if (!source) return failWith(source.error());
        camera = std::make_shared<CameraCaptureService>();
        ScreenCaptureService* screenService = screen.get();  // stopped after the camera, always
        // The screen's audio writer input goes to the camera only when a warm-up was handed over,
        // otherwise null; the lambda lets the camera ask whether the screen session has begun.
        auto started = camera->start(std::move(source.value()), *folder / kRecordingCameraFileName, cameraMicrophone,
                                     warmUpForCamera ? screen->audioWriterInput() : nullptr, cameraBitsPerChannel,
                                     [screenService] { return screenService->sessionStarted(); });
        if (!started) {
            // Dropped before failWith, so undo does not stop a camera that never started.
            camera.reset();
            return failWith(started.error());
        }
    }
    // Set only here, after every step has succeeded.
    ok = true;
}

// The camera stops before the screen capture whose pointer its callback holds, and the folder is
// removed before its lock is let go.
void RecordingController::StartJob::undo() {
    ok = false;
    if (camera) {
        (void)camera->stop();  // the recording is abandoned with its folder
        camera.reset();
    }
    if (screen) screen->cancelCapture();
    journal.reset();
    if (folder) {
        std::error_code ignored;
        // The error_code overload reports a failed removal instead of throwing; the message is
        // discarded.
        std::filesystem::remove_all(*folder, ignored);
    }
    folderLock.reset();
    // Called even when nothing was minimised; the list is then empty.
    restoreWindows(environment.displayName, minimisedWindows);
    minimisedWindows.clear();
}
