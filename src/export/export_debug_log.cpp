/*
 * Writes timestamped lines to a log file, opening and closing it for each message so no descriptor
 * stays open between calls. The file is created with mode 0600, and O_NOFOLLOW makes the open fail
 * when the path is a symbolic link.
 */
#include "export/export_debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "model/recordings_folder.h"

ExportDebugLog::ExportDebugLog(std::filesystem::path path) : path_(std::move(path)) {}

std::filesystem::path ExportDebugLog::defaultPath() { return recordingsDirectory() / "export_debug.log"; }

std::string ExportDebugLog::dateDescription() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r gives UTC, which the literal "+0000" suffix relies on.
    gmtime_r(&now, &utc);
    char text[64];
    // strftime returns 0 when the text does not fit; a fixed placeholder keeps the line's shape.
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc) == 0) {
        return "0000-00-00 00:00:00 +0000";
    }
    return text;
}

namespace {

void writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write can take fewer bytes than asked, so the loop resumes where it stopped.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return;  // a failed log write is dropped
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

void ExportDebugLog::truncate() {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

void ExportDebugLog::log(const std::string& message) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return;
    }
    writeAll(fd, dateDescription() + ": " + message + "\n");
    ::close(fd);
}
