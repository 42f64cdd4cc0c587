#include "model/recordings_folder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "model/date_time.h"
#include "model/home_folder.h"

namespace fs = std::filesystem;

fs::path recordingsDirectory() { return userFolder(UserFolder::documents) / "Ostraval"; }

Result<fs::path, std::string> createRecordingDirectory() {
    return createRecordingDirectory(recordingsDirectory(), std::chrono::system_clock::now());
}

Result<fs::path, std::string> createRecordingDirectory(const fs::path& parent,
                                                       std::chrono::system_clock::time_point now) {
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return fail("Could not create " + parent.string() + ": " + error.message());

    const std::string base = "Recording_" + fileNameTimestamp(now);
    constexpr int kMaxAttempts = 1000;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        fs::path folder = parent / (attempt == 1 ? base : base + "_" + std::to_string(attempt));
        if (::mkdir(folder.c_str(), 0700) == 0) {
            // The process's umask may have taken bits away; the folder is ours alone either way.
            if (::chmod(folder.c_str(), 0700) != 0) {
                const std::string reason = std::strerror(errno);
                (void)::rmdir(folder.c_str());  // made just now and still empty; a failure leaves it as it is
                return fail("Could not set the permissions of " + folder.string() + ": " + reason);
            }
            return folder;
        }
        if (errno != EEXIST) return fail("Could not create " + folder.string() + ": " + std::strerror(errno));
    }
    return fail("Could not create a recording folder in " + parent.string() + ": too many folders named " + base);
}
