#include "app/library/recording_repair.h"

#include <sys/stat.h>

#include <system_error>

#include "model/recording_folder_layout.h"
#include "model/recording_journal.h"
#include "model/recording_metadata.h"
#include "platform/media/media_reader.h"
#include "platform/media/movie_fragments.h"

namespace fs = std::filesystem;

namespace {

// A movie whose tail a kill may have cut short, opened once that tail is gone.
Result<std::unique_ptr<MediaReader>, std::string> openMended(const fs::path& movie) {
    if (auto trimmed = trimToWholeFragments(movie); !trimmed) return fail(trimmed.error().message);
    MediaReaderOptions options;
    options.decoderThreads = 1;
    auto reader = MediaReader::open(movie, options);
    if (!reader) return fail("Could not read " + movie.string() + ": " + reader.error().message);
    return std::move(reader.value());
}

bool isRegularFile(const fs::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

Result<RecordingRepairOutcome, std::string> repairRecordingFolder(const fs::path& folder) {
    if (!hasAbandonedRecordingJournal(folder)) return RecordingRepairOutcome::notNeeded;
    std::error_code ignored;
    if (fs::exists(folder / kRecordingMetadataFileName, ignored)) {
        // The recording ended and wrote its metadata, then went before it could
        // remove its journal: the journal says nothing more.
        fs::remove(folder / kRecordingJournalFileName, ignored);
        return RecordingRepairOutcome::notNeeded;
    }
    const fs::path videoFile = folder / kRecordingVideoFileName;
    auto video = openMended(videoFile);
    if (!video) return fail(video.error());
    const double duration = (*video)->durationSeconds();
    if (!(*video)->hasVideo() || !(duration > 0))
        return fail("Could not read " + videoFile.string() + ": it holds no video");
    auto metadata = metadataFromRecordingJournal(folder, duration);
    if (!metadata) return fail(metadata.error());
    metadata->hasAudioRecording = (*video)->hasAudio();
    if (metadata->hasCameraRecording) {
        // A camera file that cannot be read is left out, as if no camera had run.
        const fs::path cameraFile = folder / kRecordingCameraFileName;
        bool readable = false;
        if (isRegularFile(cameraFile)) {
            auto camera = openMended(cameraFile);
            readable = camera.ok() && (*camera)->hasVideo();
        }
        metadata->hasCameraRecording = readable;
        if (!metadata->hasCameraRecording) metadata->cameraStartDelay = 0;
    }
    if (auto saved = saveRecordingMetadata(*metadata, folder); !saved) return fail(saved.error());
    fs::remove(folder / kRecordingJournalFileName, ignored);  // one left over is ignored beside metadata.json
    return RecordingRepairOutcome::repaired;
}
