// VideoExportService: turns one edited recording into an MPEG-4 file (HEVC video,
// or H.264 for outputs too small for libx265; AAC audio), frame by frame through
// the project's keep ranges. One service per export: the export view model creates
// it, runs exportProject on a worker thread and may set isCancelled from the main
// thread.
//
// Inside, decoding, frame composition and colour conversion run on their own
// threads ahead of the encoder, frames kept in order; the calling thread feeds
// the writer, the audio and the progress callback. The file is written in the
// destination's folder as a file with no name (nothing is left of it when the
// process is killed) and moved over the destination only on success; where the
// file system makes no such files, a hidden named one, which a killed export
// leaves and the next export into that folder removes. The movie gets the
// permissions any program's new file gets (the umask applies).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "export/export_debug_log.h"
#include "export/export_error.h"
#include "export/source_video_ends.h"
#include "model/edit_project.h"
#include "support/result.h"

class VideoExportService {
public:
    // Tuning of one run; the defaults are what the application uses.
    struct Options {
        int composeThreads = 0;     // 0: from the number of cores
        std::string encoderPreset;  // HEVC's; empty: the writer's default for HEVC
        // Threads of the screen recording's decoder; 0: screenDecoderThreads().
        int decoderThreads = 0;
        // Where the screen's and the camera's pictures end, as the editor's players
        // found it; an end not given is checked here, at the start.
        SourceVideoEnds checkedEnds;
    };

    // The screen decoder's threads for a source of this size on a machine with
    // `usableCpus`: one decodes about three hundred 1080p frames a second, well ahead
    // of the encoder, for less CPU than two (which pass the frames between them); two
    // for larger sources where there are cores to spare.
    static int screenDecoderThreads(const Options& options, int sourceWidth, int sourceHeight, int usableCpus);

    VideoExportService();
    explicit VideoExportService(std::filesystem::path logPath);

    bool isCancelled() const { return isCancelled_.load(); }
    void setCancelled(bool cancelled) { isCancelled_.store(cancelled); }

    // Appends one line to the debug log; never fails.
    void log(const std::string& message) { debugLog_.log(message); }
    const std::filesystem::path& logPath() const { return debugLog_.path(); }

    // Exports `project` (a copy) to `outputPath`. `progress` receives the fraction
    // of frames written, 0…1, on the calling thread after every frame.
    Result<void, ExportError> exportProject(EditProject project, const std::filesystem::path& outputPath,
                                            const std::function<void(double)>& progress, const Options& options);
    Result<void, ExportError> exportProject(EditProject project, const std::filesystem::path& outputPath,
                                            const std::function<void(double)>& progress) {
        return exportProject(std::move(project), outputPath, progress, Options{});
    }

private:
    std::atomic<bool> isCancelled_{false};
    ExportDebugLog debugLog_;
};
