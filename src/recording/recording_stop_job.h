// One stop of a recording on a pool thread: the microphone, the camera and the
// screen capture stop in that order and their files are finished; what they
// report comes back to the controller, which writes the rest of the folder on
// the main thread. Internal to RecordingViewModel.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recording/recording_view_model.h"

// One stop: the services it stops and what it learns from them.
struct RecordingViewModel::StopJob {
    std::shared_ptr<AudioCaptureService> audio;
    std::shared_ptr<CameraCaptureService> camera;
    std::shared_ptr<ScreenCaptureService> screen;
    std::filesystem::path folder;
    double cameraStartDelay = 0;
    bool hasAudio = false;
    // The length of the video as finished (first frame to Stop); none when the
    // screen file did not start a session.
    std::optional<double> recordedDuration;
    std::vector<std::string> errors;
    // Why the screen file could not be written to its end, and then the length
    // of the pictures it still holds (0: none).
    std::optional<std::string> screenFailure;
    double keptVideoLength = 0;

    void run();
};
