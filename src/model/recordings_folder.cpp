/*
 * Finds the recordings folder and makes each new recording's folder in it. The folder's name is
 * "Recording_" followed by a timestamp. When that name is taken, suffixes from "_2" upward are
 * tried until mkdir succeeds, for at most 1000 attempts. isRecordingDirectoryName accepts names of
 * that form and checks the shape of the stamp character by character.
 */
#include "model/recordings_folder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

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
    // This succeeds without change when the parent already exists, so every call gets past it.
    fs::create_directories(parent, error);
    if (error) return fail("Could not create " + parent.string() + ": " + error.message());

    const std::string base = "Recording_" + fileNameTimestamp(now);
    // With 1000 names already taken for one second's stamp, the call fails rather than looping on.
    constexpr int kMaxAttempts = 1000;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        fs::path folder = parent / (attempt == 1 ? base : base + "_" + std::to_string(attempt));
        // mkdir fails with EEXIST on any existing entry, so checking for a clash and creating the
        // folder are one step, and two callers never get the same folder.
        if (::mkdir(folder.c_str(), 0700) == 0) {
            // The process's umask may have taken bits away; the folder is ours alone either way.
            if (::chmod(folder.c_str(), 0700) != 0) {
                const std::string reason = std::strerror(errno);
                (void)::rmdir(folder.c_str());  // made just now and still empty; a failure leaves it as it is
                return fail("Could not set the permissions of " + folder.string() + ": " + reason);
            }
            return folder;
        }
        // Only a name clash moves on to the next suffix; any other error ends the search at once.
        if (errno != EEXIST) return fail("Could not create " + folder.string() + ": " + std::strerror(errno));
    }
    return fail("Could not create a recording folder in " + parent.string() + ": too many folders named " + base);
}

bool isRecordingDirectoryName(const std::string& name) {
    // "Recording_" then the timestamp, digits where the pattern has 9.
    constexpr std::string_view kPrefix = "Recording_";
    constexpr std::string_view kStamp = "9999-99-99_99-99-99";
    // The length test comes first, so the loop below never reads past the end of the name.
    if (name.size() < kPrefix.size() + kStamp.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    for (size_t i = 0; i < kStamp.size(); ++i) {
        const char c = name[kPrefix.size() + i];
        // Positions marked 9 take any ASCII digit; all others must be the literal '-' or '_'.
        if (kStamp[i] == '9' ? !std::isdigit(static_cast<unsigned char>(c)) : c != kStamp[i]) return false;
    }
    const std::string_view rest = std::string_view(name).substr(kPrefix.size() + kStamp.size());
    if (rest.empty()) return true;
    // "_2", "_3", …: no leading zero, and never "_1" (the first attempt has no suffix).
    if (rest.size() < 2 || rest.size() > 5 || rest[0] != '_' || rest[1] == '0') return false;
    if (!std::all_of(rest.begin() + 1, rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    return rest != "_1";
}
