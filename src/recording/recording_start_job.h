// What one start of a recording works with: the session clock that the first
// frame sets, and the start job that makes the folder, starts the screen and
// camera captures and prepares the tracker on a pool thread, then hands its
// results to the controller on the main thread. Internal to RecordingController.
#pragma once

#include <QThread>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/recording_folder_lock.h"
#include "model/recording_journal.h"
#include "recording/cursor_tracking_service.h"
#include "recording/recording_controller.h"

// The first frame's time, written once on the capture queue, read on the main
// thread; and the tracker that is to count from it once it exists.
struct RecordingController::SessionClock {
    std::atomic<double> startHostTime{-1};
    std::atomic<double> startReferenceDate{0};
    std::atomic<CursorTrackingService*> tracker{nullptr};

    std::optional<double> hostStart() const {
        const double t = startHostTime.load();
        return t < 0 ? std::nullopt : std::optional<double>(t);
    }
};

// One start: what the main thread decided, what the pool did.
struct RecordingController::StartJob {
    RecordingEnvironment environment;
    CaptureMode mode = CaptureMode::display;
    XMonitor display;
    XWindowInfo window;
    AudioConfiguration audio;
    std::shared_ptr<AudioCaptureService> warmUpForTrack;  // the warm-up whose format the track takes
    bool useCamera = false;
    CameraDevice cameraDevice;
    std::shared_ptr<AudioCaptureService> warmUpForCamera;  // stopped here, its microphone reopened by the camera
    std::optional<MicrophoneDevice> cameraMicrophone;
    uint32_t cameraBitsPerChannel = 0;
    std::shared_ptr<ScreenCaptureService> screen;
    std::shared_ptr<CameraCaptureService> camera;
    InputMonitoringService* inputMonitoring = nullptr;
    QThread* controllerThread = nullptr;  // where the tracker is handed to

    // Results.
    bool ok = false;
    std::optional<std::string> error;
    std::optional<std::filesystem::path> folder;
    // Taken as soon as the folder exists and held until the recording's files are
    // written, so that no other copy of the program moves or removes it meanwhile.
    std::unique_ptr<RecordingFolderLock> folderLock;
    // Opened in the new folder before any capture starts, so that a folder with
    // movie files always has either it or metadata.json.
    std::shared_ptr<RecordingJournal> journal;
    std::vector<unsigned long> minimisedWindows;
    bool warmUpStopped = false;
    int capturedWidth = 0;
    int capturedHeight = 0;
    Rect trackerFrame;
    // Made and prepared here, then moved to the controller's thread; not started.
    // Released there, whatever the outcome.
    std::unique_ptr<CursorTrackingService> tracker;

    void run();
    void undo();
};
