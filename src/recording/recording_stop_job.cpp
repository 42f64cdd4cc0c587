#include "recording/recording_stop_job.h"

#include "recording/camera_capture_service.h"
#include "recording/microphone_capture_service.h"
#include "recording/recording_failure.h"
#include "recording/screen_capture_service.h"

void RecordingViewModel::StopJob::run() {
    if (audio) audio->stop();
    if (camera) {
        if (auto stopped = camera->stop(); !stopped) errors.push_back(stopped.error());
    }
    if (screen) {
        if (auto stopped = screen->stopCapture(); !stopped) {
            errors.push_back(stopped.error());
            screenFailure = stopped.error();
            keptVideoLength = ::keptVideoLength(folder / "video.mov");
        }
        hasAudio = screen->hasAudio();
        recordedDuration = screen->recordedDuration();
    }
}
