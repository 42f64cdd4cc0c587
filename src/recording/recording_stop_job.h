// One stop of a recording on a worker thread: the tracker's monitors and keystroke
// helper finish stopping, the microphone, the camera and the screen capture stop in
// that order and their files are finished, then the cursor images and metadata.json
// are written and the journal goes. What the main thread knew is copied in when the
// stop begins; what went wrong comes back to the controller, which prints it and
// returns to idle on the main thread. Internal to RecordingController.
#pragma once

#include <QByteArray>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/recording_folder_lock.h"
#include "model/recording_metadata.h"
#include "recording/recording_controller.h"

// One stop: the services it stops, what it writes and what it learns.
struct RecordingController::StopJob {
    std::function<void()> finishTrackerStop;  // the tracker's stop that may wait; may be empty
    std::shared_ptr<AudioCaptureService> audio;
    std::shared_ptr<CameraCaptureService> camera;
    std::shared_ptr<ScreenCaptureService> screen;
    std::filesystem::path folder;
    double cameraStartDelay = 0;
    // The tracker's images (PNG data, by image number) and the record to save, with
    // every field the main thread knows; the stop fills in the rest.
    std::vector<QByteArray> cursorImageDatas;
    RecordingMetadata metadata;
    double lastElapsedTime = 0;  // the duration when no video was finished
    std::shared_ptr<RecordingJournal> journal;
    // The recording's hold on its folder, kept while the files are written.
    std::unique_ptr<RecordingFolderLock> folderLock;
    bool hasAudio = false;
    // The length of the video as finished (first frame to Stop); none when the
    // screen file did not start a session.
    std::optional<double> recordedDuration;
    std::vector<std::string> errors;  // in the order they happened
    // Why the screen file could not be written to its end, and then the length
    // of the pictures it still holds (0: none).
    std::optional<std::string> screenFailure;
    double keptVideoLength = 0;

    void run();

private:
    void writeFiles();
};
