#include "model/temporary_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// The letters of a temporary name's random end, as mkstemp's.
constexpr std::string_view kNameLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLength = 6;
constexpr int kAttempts = 100;
// Between the destination's name and the random end of a temporary's name: no
// other program names its files so (rsync's ".<name>.XXXXXX", editors' backups
// and a user's own hidden copies all lack it), so a sweep never meets another's.
constexpr std::string_view kNameMarker = ".ostraval-";
// The extended attribute a temporary carries while it is one, where the file
// system keeps user attributes: its own inode number. A file merely named like
// a temporary has none, and a copy of one (cp -a, rsync -X) holds another inode's.
constexpr const char* kOwnAttribute = "user.ostraval.temporary";

std::string errnoText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

constexpr size_t kAdded = 1 + kNameMarker.size() + kRandomLength;  // "." and ".ostraval-XXXXXX"

// The longest name, in bytes, that the folder `dir` takes.
size_t longestName(const fs::path& dir) {
    const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    return limit > long(kAdded) ? size_t(limit) : 255;
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where `text` is cut at `end` or just before it: at the start of the character
// `end` falls in (a UTF-8 one has three continuation bytes at most: text that is
// no UTF-8 is cut near where it must be).
size_t characterStart(std::string_view text, size_t end) {
    for (int k = 0; k < 3 && end > 0 && end < text.size() && isContinuationByte(text[end]); ++k) --end;
    return end;
}

// The one rule for which destination a temporary is of: what of the destination
// name `name` its name ".<part>.ostraval-XXXXXX" holds, in a folder that takes
// names of up to `longest` bytes. The whole name where that fits; else the
// name's stem cut at a character boundary and its extension kept, so that a
// sweep by the extension (the export's, of ".mp4") finds it; else, where the
// extension leaves no room for a character of the stem, the name's beginning cut
// at a character boundary. isMadeFor recognises a part by making it, so names
// alike up to where they are cut share the form of their temporaries' names.
std::string destinationPart(std::string_view name, size_t longest) {
    const size_t room = longest - kAdded;
    if (name.size() <= room) return std::string(name);
    const std::string extension = fs::path(name).extension().string();
    if (extension.size() < room) {
        const std::string_view stem = name.substr(0, name.size() - extension.size());
        if (const size_t end = characterStart(stem, room - extension.size()); end > 0) {
            return std::string(stem.substr(0, end)) + extension;
        }
    }
    return std::string(name.substr(0, characterStart(name, room)));
}

// The pattern of a temporary's path for the destination `name` in `dir`, its
// random end still "XXXXXX".
std::string temporaryPattern(const fs::path& dir, const std::string& name) {
    const std::string part = destinationPart(name, longestName(dir));
    return (dir / ("." + part + std::string(kNameMarker) + std::string(kRandomLength, 'X'))).string();
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Whether `part`, of a temporary's name in a folder that takes names of up to
// `longest` bytes, is what destinationPart makes of a name that `destinations`
// holds. A name with the extension that makes it is the part itself, or the part
// up to where the extension began followed by the whole extension (which was
// cut): each such name is tried.
bool isMadeFor(std::string_view part, const SweptDestinations& destinations, size_t longest) {
    for (const std::string& name : destinations.names) {
        if (destinationPart(name, longest) == part) return true;
    }
    const std::string& extension = destinations.extension;
    if (extension.empty()) return false;
    const auto makesPart = [&](std::string_view name) {
        return name.size() > extension.size() &&
               equalIgnoringAsciiCase(name.substr(name.size() - extension.size()), extension) &&
               equalIgnoringAsciiCase(destinationPart(name, longest), part);
    };
    if (makesPart(part)) return true;
    for (size_t end = 1; end < part.size(); ++end) {
        if (part[end] == extension.front() && makesPart(std::string(part.substr(0, end)) + extension)) return true;
    }
    return false;
}

// The destination part of a temporary's name ".<part>.ostraval-XXXXXX" (the X
// letters or digits), or empty when `name` is not of that form.
std::string_view destinationPartOf(std::string_view name) {
    constexpr size_t kEnd = kNameMarker.size() + kRandomLength;  // ".ostraval-XXXXXX"
    if (name.size() < 2 + kEnd || name.front() != '.') return {};
    if (name.substr(name.size() - kEnd, kNameMarker.size()) != kNameMarker) return {};
    for (const char c : name.substr(name.size() - kRandomLength)) {
        if (kNameLetters.find(c) == std::string_view::npos) return {};
    }
    return name.substr(1, name.size() - 1 - kEnd);
}

fs::path folderOf(const fs::path& destination) {
    return destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
}

// `pattern` with its closing "XXXXXX" replaced by random letters and digits.
std::string withRandomEnd(std::string pattern) {
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, kNameLetters.size() - 1);
    for (size_t i = pattern.size() - kRandomLength; i < pattern.size(); ++i) pattern[i] = kNameLetters[pick(random)];
    return pattern;
}

bool isSameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The writer's lock: the whole file, for writing, on the open file description
// (so that no other descriptor's close drops it, and the process's end does).
// Waits while a sweep looks at the file. A file system that keeps no such locks
// refuses it and a sweep's test alike, so nothing is swept there; one that keeps
// them on this machine alone (a network file system mounted without locks)
// grants both, and the sweep's quiet time stands in for the lock there.
void lockForWriting(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (::fcntl(fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
    }
}

// Marks a new temporary as one of ours: the attribute names its own inode. A
// file system without user attributes (ENOTSUP) leaves the name alone to tell;
// any other failure is ignored too, and leaves a file that no sweep removes
// (its owner still removes it, and one that is moved over its destination
// needs no mark).
void markAsOwn(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return;
    const std::string inode = std::to_string(info.st_ino);
    (void)::fsetxattr(fd, kOwnAttribute, inode.data(), inode.size(), 0);
}

// Whether the open file `fd` (whose status is `info`) carries the mark of a
// temporary made as this file, or lies on a file system without user attributes.
bool hasOwnMark(int fd, const struct stat& info) {
    char value[32];
    const ssize_t size = ::fgetxattr(fd, kOwnAttribute, value, sizeof value);
    if (size < 0) return errno == ENOTSUP;  // ENODATA: no mark where marks are kept
    return std::string_view(value, size_t(size)) == std::to_string(info.st_ino);
}

// Whether a lock of any kind is held on the file by another open file: record
// locks (POSIX or open-file-description, read or write) and flock() locks, which
// Linux keeps apart. Leaves this sweep's own locks on `fd` (a read lock and an
// exclusive flock, dropped with the descriptor), so that no writer of ours takes
// the file up meanwhile. True also when a test cannot be made.
bool isLockedByOthers(int fd) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // Refused: a writer holds it (EAGAIN), or this file system keeps no such locks,
    // so whether its writer lives cannot be told.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) return true;
    // A read lock of another's is no conflict for the sweep's own: asked for by a
    // write lock's test (which needs no write access).
    struct flock other {};
    other.l_type = F_WRLCK;
    other.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &other) != 0 || other.l_type != F_UNLCK) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return false;
    // NFS emulates flock() with record locks and wants a descriptor open for writing
    // for an exclusive one: there a shared one tests the writers, and the record
    // lock test above those of readers.
    return errno != EBADF || ::flock(fd, LOCK_SH | LOCK_NB) != 0;
}

// An open descriptor, closed with the object.
struct Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);  // only read from: nothing to lose
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

// Removes `file` when it is one of ours that its writer left: a regular file of
// this user's with no other link, marked as a temporary made as this very file,
// unwritten for the quiet time and locked by no one. True when it was removed;
// an error only for a removal that failed.
Result<bool, std::string> removeIfStale(const fs::path& file) {
    struct stat named {};
    if (::lstat(file.c_str(), &named) != 0) {
        if (errno == ENOENT) return false;
        return fail(errnoText("Could not look at " + file.string(), errno));
    }
    if (!S_ISREG(named.st_mode)) return false;  // a link, a folder, a device: no writer's
    // Without blocking: whatever was swapped in under the name cannot hold the open up.
    const Descriptor opened(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // Gone, swapped for a link, or not readable by this user (its writers make
    // their files readable by their owner): none of ours to remove.
    if (opened.fd < 0) return false;
    struct stat info {};
    if (::fstat(opened.fd, &info) != 0 || !S_ISREG(info.st_mode) || !isSameFile(info, named)) return false;
    // Another user's, or reachable under another name too: not this writer's to take.
    if (info.st_uid != ::geteuid() || info.st_nlink != 1) return false;
    if (!hasOwnMark(opened.fd, info) || TemporaryFile::isWithinQuietTime(info)) return false;
    if (isLockedByOthers(opened.fd)) return false;
    // Held by this sweep now, so no writer takes it up meanwhile; the name must
    // still be this file's, and it must not have been written since it was looked at.
    if (::lstat(file.c_str(), &named) != 0 || !isSameFile(info, named)) return false;
    if (::fstat(opened.fd, &info) != 0 || info.st_nlink != 1 || TemporaryFile::isWithinQuietTime(info)) return false;
    if (::unlink(file.c_str()) != 0) {
        if (errno == ENOENT) return false;
        return fail(errnoText("Could not remove " + file.string(), errno));
    }
    return true;
}

}  // namespace

Result<std::unique_ptr<TemporaryFile>, std::string> TemporaryFile::createUnnamedBeside(const fs::path& destination,
                                                                                       Mode mode, int* errorNumber) {
    const fs::path dir = folderOf(destination);
    // The umask (or the folder's default ACL) applies to the mode given here.
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode ? *mode : 0666);
    if (fd < 0) {
        // No such files here (or no write access: the named file's error tells which).
        return createNamed(destination, mode, errorNumber);
    }
    const fs::path procEntry = "/proc/self/fd/" + std::to_string(fd);
    if (::access(procEntry.c_str(), W_OK) != 0) {
        ::close(fd);  // without /proc it could be neither opened by path nor named
        return createNamed(destination, mode, errorNumber);
    }
    std::unique_ptr<TemporaryFile> file(new TemporaryFile(procEntry, fd, false));
    // Locked before moveOver names it, so that no sweep takes it under that name
    // while it lives; marked, so that one may once a kill between its naming and
    // its rename left it there.
    lockForWriting(fd);
    markAsOwn(fd);
    if (mode && ::fchmod(fd, *mode) != 0) {  // the umask took bits away
        const int error = errno;
        if (errorNumber) *errorNumber = error;
        return fail(errnoText("Could not set the permissions of a new file in " + dir.string(), error));
    }
    return file;
}

Result<std::unique_ptr<TemporaryFile>, std::string> TemporaryFile::createBeside(const fs::path& destination, Mode mode,
                                                                                int* errorNumber) {
    return createNamed(destination, mode, errorNumber);
}

Result<std::unique_ptr<TemporaryFile>, std::string> TemporaryFile::createNamed(const fs::path& destination, Mode mode,
                                                                               int* errorNumber) {
    const fs::path dir = folderOf(destination);
    const std::string pattern = temporaryPattern(dir, destination.filename().string());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string name = withRandomEnd(pattern);
        // With a mode of its own, the owner's alone until fchmod gives it that mode.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode ? 0600 : 0666);
        if (fd < 0) {
            const int error = errno;
            if (error == EEXIST) continue;
            if (errorNumber) *errorNumber = error;
            return fail(errnoText("Could not create a file in " + dir.string(), error));
        }
        std::unique_ptr<TemporaryFile> file(new TemporaryFile(fs::path(name), fd, true));
        lockForWriting(fd);
        // A sweep may have taken the name between the create and the lock: the
        // file is then no one's, and another name is tried.
        struct stat opened {
        }, named{};
        if (::fstat(fd, &opened) != 0 || ::lstat(name.c_str(), &named) != 0 || !isSameFile(opened, named)) {
            file->named_ = false;  // the name is not this file's to remove
            continue;
        }
        markAsOwn(fd);
        if (mode && ::fchmod(fd, *mode) != 0) {
            const int error = errno;
            if (errorNumber) *errorNumber = error;
            return fail(errnoText("Could not set the permissions of " + name, error));
        }
        return file;
    }
    if (errorNumber) *errorNumber = EEXIST;
    return fail("Could not create a file in " + dir.string() + ": every name tried was taken");
}

StaleTemporarySweep TemporaryFile::removeStale(const fs::path& folder, const SweptDestinations& destinations) {
    StaleTemporarySweep sweep;
    const size_t longest = longestName(folder);
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string_view part = destinationPartOf(name);
        if (part.empty() || !isMadeFor(part, destinations, longest)) continue;
        auto removed = removeIfStale(it->path());
        if (!removed) {
            sweep.problems.push_back(removed.error());
        } else if (*removed) {
            sweep.removed.push_back(name);
        }
    }
    // A folder that is not there holds nothing to remove.
    if (error && error != std::errc::no_such_file_or_directory) {
        sweep.problems.push_back("Could not list " + folder.string() + ": " + error.message());
    }
    return sweep;
}

TemporaryFile::~TemporaryFile() {
    // Removed while the lock still holds it; nothing more to do if it is already gone.
    if (named_ && !moved_) ::unlink(path_.c_str());
    close();
}

Result<void, std::string> TemporaryFile::sync() {
    if (fd_ < 0) return {};
    if (::fsync(fd_) != 0) return fail(errnoText("Could not flush " + path_.string(), errno));
    return {};
}

void TemporaryFile::close() {
    if (fd_ >= 0) {
        // What was written through it the caller flushed with sync and checked;
        // what another writer wrote by path, that writer checked at its own close.
        ::close(fd_);
        fd_ = -1;
    }
}

// Links the file with no name to a fresh hidden name beside `destination`: a link
// cannot replace a file, so the rename that follows does.
Result<void, std::string> TemporaryFile::giveHiddenName(const fs::path& destination) {
    const fs::path dir = folderOf(destination);
    const std::string pattern = temporaryPattern(dir, destination.filename().string());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string name = withRandomEnd(pattern);
        // Through /proc: linking the descriptor itself (AT_EMPTY_PATH) takes a capability.
        if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            path_ = name;
            named_ = true;
            return {};
        }
        if (errno != EEXIST) return fail(errnoText("Could not create a file in " + dir.string(), errno));
    }
    return fail("Could not create a file in " + dir.string() + ": every name tried was taken");
}

Result<void, std::string> TemporaryFile::moveOver(const fs::path& destination) {
    if (!named_) {
        if (auto named = giveHiddenName(destination); !named) return named;
    }
    // Renamed while still locked, so no sweep takes it on the way; closed once in place.
    if (::rename(path_.c_str(), destination.c_str()) != 0) {
        return fail(errnoText("Could not replace " + destination.string(), errno));
    }
    moved_ = true;
    // The destination is no temporary: its mark goes (a sweep never takes a name
    // without the temporaries' marker, so one left by a failure here or a kill
    // just before is harmless). Ignored where there is none to remove.
    (void)::fremovexattr(fd_, kOwnAttribute);
    close();
    return {};
}

bool TemporaryFile::isWithinQuietTime(const struct stat& info) {
    const auto changed =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    return std::chrono::system_clock::now() - changed < kQuietBeforeStale;
}
