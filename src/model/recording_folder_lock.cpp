#include "model/recording_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The held descriptors lent by a HandOver and not yet taken, by folder.
struct LentLock {
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;
    const RecordingFolderLock::HandOver* lender = nullptr;
};

std::mutex lentLocksMutex;
std::vector<LentLock> lentLocks;

// The lent descriptor of the folder that `fd` opens, taken from the list; -1 when none is lent.
int takeLentLock(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return -1;
    const std::lock_guard guard(lentLocksMutex);
    const auto found = std::find_if(lentLocks.begin(), lentLocks.end(), [&](const LentLock& lent) {
        return lent.device == info.st_dev && lent.inode == info.st_ino;
    });
    if (found == lentLocks.end()) return -1;
    const int lentFd = found->fd;
    lentLocks.erase(found);
    return lentFd;
}

}  // namespace

RecordingFolderLock::RecordingFolderLock(const std::filesystem::path& folder) {
    // The folder itself carries the lock: nothing is added to it, and a folder on a
    // read-only mount is held as well as any.
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        return;
    }
    if (const int lent = takeLentLock(fd_); lent >= 0) {
        ::close(fd_);
        fd_ = lent;
        state_ = State::held;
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

RecordingFolderLock::HandOver::HandOver(std::unique_ptr<RecordingFolderLock> lock) {
    if (!lock || lock->state_ != State::held) return;
    struct stat info {};
    if (::fstat(lock->fd_, &info) != 0) return;  // the lock goes with `lock`
    const std::lock_guard guard(lentLocksMutex);
    lentLocks.push_back({info.st_dev, info.st_ino, lock->fd_, this});
    lock->fd_ = -1;
    lent_ = true;
}

RecordingFolderLock::HandOver::~HandOver() {
    if (!lent_) return;
    const std::lock_guard guard(lentLocksMutex);
    const auto found =
        std::find_if(lentLocks.begin(), lentLocks.end(), [&](const LentLock& lent) { return lent.lender == this; });
    if (found == lentLocks.end()) return;  // taken: the descriptor is the taker's now
    ::close(found->fd);
    lentLocks.erase(found);
}
