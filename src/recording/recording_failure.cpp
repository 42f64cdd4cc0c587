#include "recording/recording_failure.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/media/media_reader.h"
#include "platform/media/movie_fragments.h"
#include "support/clock_time.h"

bool isDiskFullMessage(const std::string& message) {
    for (int error : {ENOSPC, EDQUOT}) {
        if (message.find(std::strerror(error)) != std::string::npos) return true;
    }
    return false;
}

double keptVideoLength(const std::filesystem::path& movie) {
    // A file whose writer failed may end in a fragment cut short, which a reader
    // would fail on: it goes first. A file that cannot be cut is read as it is.
    (void)trimToWholeFragments(movie);
    MediaReaderOptions options;
    options.decoderThreads = 1;
    auto reader = MediaReader::open(movie, options);
    if (!reader || !(*reader)->hasVideo()) return 0;
    const double duration = (*reader)->durationSeconds();
    return std::isfinite(duration) && duration > 0 ? duration : 0;
}

std::string formatKeptLength(double seconds) { return keptLengthText(seconds); }

std::string recordingFailureNotice(const std::string& reason, const std::filesystem::path& folder, double keptSeconds) {
    const bool kept = keptSeconds > 0;
    // Without a kept recording its folder is gone: the folder it was made in is named.
    const std::filesystem::path named = kept ? folder : folder.parent_path();
    const bool diskFull = isDiskFullMessage(reason);
    // Without a folder (none could be made) the system's words name the place.
    std::string cause = diskFull && !named.empty() ? "the disk holding " + named.string() + " is full" : reason;
    while (!cause.empty() && (cause.back() == '.' || cause.back() == ' ')) cause.pop_back();
    if (!kept) return "Nothing was recorded: " + cause + ".";
    return (diskFull ? "The recording stopped because " : "The recording stopped: ") + cause + ". The " +
           formatKeptLength(keptSeconds) + " recorded until then are kept.";
}
