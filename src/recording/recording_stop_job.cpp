#include "recording/recording_stop_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "model/recording_folder_layout.h"
#include "model/recording_journal.h"
#include "recording/camera_capture_service.h"
#include "recording/audio_capture_service.h"
#include "recording/recording_failure.h"
#include "recording/screen_capture_service.h"

namespace {

// Writes `data` to `path` readable by the user alone.
bool writePrivateFile(const std::filesystem::path& path, const QByteArray& data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, static_cast<size_t>(data.size() - written));
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        written += n;
    }
    return ::close(fd) == 0;
}

}  // namespace

void RecordingController::StopJob::run() {
    if (finishTrackerStop) finishTrackerStop();
    if (audio) audio->stop();
    if (camera) {
        if (auto stopped = camera->stop(); !stopped) errors.push_back(stopped.error());
    }
    if (screen) {
        if (auto stopped = screen->stopCapture(); !stopped) {
            errors.push_back(stopped.error());
            screenFailure = stopped.error();
            keptVideoLength = ::keptVideoLength(folder / kRecordingVideoFileName);
        }
        hasAudio = screen->hasAudio();
        recordedDuration = screen->recordedDuration();
    }
    if (screenFailure && !(keptVideoLength > 0)) {
        // Not one picture reached the disk: the folder holds nothing to keep.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (error) errors.push_back("Could not remove " + folder.string() + ": " + error.message());
    } else {
        writeFiles();
    }
    // Their threads are joined here rather than on the main thread.
    audio.reset();
    camera.reset();
}

void RecordingController::StopJob::writeFiles() {
    for (size_t i = 0; i < cursorImageDatas.size(); ++i) {
        // A cursor image that cannot be written leaves a gap in the numbering.
        const std::filesystem::path file = folder / cursorImageFileName(static_cast<int>(i));
        if (cursorImageDatas[i].isEmpty() || !writePrivateFile(file, cursorImageDatas[i])) {
            errors.push_back("Could not write " + file.string() + ".");
        }
    }
    // The length of the video as finished (first frame to Stop), which the sound
    // track matches; the last published elapsed time when no video was finished.
    metadata.duration = recordedDuration.value_or(lastElapsedTime);
    if (screenFailure) metadata.duration = keptVideoLength;  // what the broken-off file holds
    metadata.hasCameraRecording = camera != nullptr;
    metadata.hasAudioRecording = hasAudio;
    metadata.cameraStartDelay = cameraStartDelay;
    if (auto saved = saveRecordingMetadata(metadata, folder); !saved) {
        errors.push_back(saved.error());  // the journal stays: the library mends the folder
    } else if (journal) {
        journal->remove();
    }
    if (journal) {
        if (std::optional<std::string> error = journal->error()) errors.push_back(*error);
    }
}
