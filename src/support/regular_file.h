// Opening a file of a recording folder (or the settings file) for reading. A
// folder may hold anything under a known name: a FIFO, a device, a link to
// /dev/zero. The path is looked at first and only a regular file (a link to one
// is fine) of at most `maxBytes` is opened, with O_NONBLOCK so that whatever was
// swapped in meanwhile cannot block the open, and checked again on the open
// descriptor. Every reader of those files goes through here.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>

#include "support/result.h"

// Largest JSON file of a recording folder (or settings file) that is read.
inline constexpr std::int64_t kMaxJsonFileBytes = std::int64_t(256) << 20;
// Largest cursor image file that is read.
inline constexpr std::int64_t kMaxCursorImageFileBytes = std::int64_t(4) << 20;
inline constexpr std::int64_t kNoFileSizeLimit = std::numeric_limits<std::int64_t>::max();

// An open regular file: its descriptor (closed with the object) and its size when opened.
class RegularFile {
public:
    RegularFile(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    RegularFile(RegularFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
    RegularFile& operator=(RegularFile&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
            size_ = other.size_;
        }
        return *this;
    }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    int fd() const { return fd_; }
    std::int64_t size() const { return size_; }

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

namespace regular_file_detail {

inline std::string refusal(const std::filesystem::path& path, const struct stat& info, std::int64_t maxBytes) {
    const std::string name = path.string();
    if (!S_ISREG(info.st_mode)) {
        const char* kind = S_ISFIFO(info.st_mode)   ? "a FIFO"
                           : S_ISCHR(info.st_mode)  ? "a character device"
                           : S_ISBLK(info.st_mode)  ? "a block device"
                           : S_ISSOCK(info.st_mode) ? "a socket"
                           : S_ISDIR(info.st_mode)  ? "a folder"
                                                    : "not a file";
        return name + " is not a regular file (it is " + kind + ")";
    }
    if (info.st_size > maxBytes) {
        return name + " is too large to read (" + std::to_string(info.st_size) + " bytes; at most " +
               std::to_string(maxBytes) + ")";
    }
    return {};
}

}  // namespace regular_file_detail

// Opens `path` read-only when it is a regular file of at most `maxBytes`; the
// error names the file and says what it is instead.
inline Result<RegularFile, std::string> openRegularFile(const std::filesystem::path& path, std::int64_t maxBytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return fail("Could not open " + path.string() + ": " + std::strerror(errno));
    }
    if (std::string refused = regular_file_detail::refusal(path, info, maxBytes); !refused.empty()) {
        return fail(std::move(refused));
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail("Could not open " + path.string() + ": " + std::strerror(errno));
    std::string refused;
    if (::fstat(fd, &info) != 0) {
        refused = "Could not open " + path.string() + ": " + std::strerror(errno);
    } else {
        refused = regular_file_detail::refusal(path, info, maxBytes);
    }
    if (!refused.empty()) {
        ::close(fd);
        return fail(std::move(refused));
    }
    // Reads of a regular file never block; the flag only served the open.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return RegularFile(fd, info.st_size);
}
