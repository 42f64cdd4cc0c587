#include "model/recording_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

RecordingFolderLock::RecordingFolderLock(const std::filesystem::path& folder) {
    // The folder itself carries the lock: nothing is added to it, and a folder on a
    // read-only mount is held as well as any.
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        return;
    }
    int result;
    do {
        result = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        state_ = State::held;
        return;
    }
    if (errno == EWOULDBLOCK) {
        state_ = State::heldByOther;
    } else {
        error_ = std::strerror(errno);
    }
    ::close(fd_);
    fd_ = -1;
}

RecordingFolderLock::~RecordingFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}
