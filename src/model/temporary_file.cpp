#include "model/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace fs = std::filesystem;

namespace {

std::string errnoText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The hidden name of a temporary file for `name`: ".<name>.XXXXXX", with the name
// shortened (at a character boundary) where the whole would not fit the folder's
// longest name, so any name the destination may have gets a temporary beside it.
std::string temporaryName(const fs::path& dir, const std::string& name) {
    constexpr size_t kAdded = 8;  // "." and ".XXXXXX"
    const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    const size_t longest = limit > long(kAdded) ? size_t(limit) : 255;
    std::string kept = name;
    if (kept.size() + kAdded > longest) {
        size_t end = longest - kAdded;
        while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80) --end;  // a UTF-8 continuation
        kept.resize(end);
    }
    return "." + kept + ".XXXXXX";
}

fs::path folderOf(const fs::path& destination) {
    return destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
}

// `pattern` with its closing "XXXXXX" replaced by random letters and digits.
std::string withRandomEnd(std::string pattern) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (size_t i = pattern.size() - 6; i < pattern.size(); ++i) pattern[i] = kLetters[pick(random)];
    return pattern;
}

}  // namespace

Result<std::unique_ptr<TemporaryFile>, std::string> TemporaryFile::createUnnamedBeside(const fs::path& destination,
                                                                                       mode_t mode, int* errorNumber) {
    const fs::path dir = folderOf(destination);
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) {
        // No such files here (or no write access: the named file's error tells which).
        return createBeside(destination, mode, errorNumber);
    }
    const fs::path procEntry = "/proc/self/fd/" + std::to_string(fd);
    if (::access(procEntry.c_str(), W_OK) != 0) {
        ::close(fd);  // without /proc it could be neither opened by path nor named
        return createBeside(destination, mode, errorNumber);
    }
    std::unique_ptr<TemporaryFile> file(new TemporaryFile(procEntry, fd, false));
    if (::fchmod(fd, mode) != 0) {  // the umask took bits away
        const int error = errno;
        if (errorNumber) *errorNumber = error;
        return fail(errnoText("Could not set the permissions of a new file in " + dir.string(), error));
    }
    return file;
}

Result<std::unique_ptr<TemporaryFile>, std::string> TemporaryFile::createBeside(const fs::path& destination,
                                                                                mode_t mode, int* errorNumber) {
    const fs::path dir = folderOf(destination);
    std::string name = (dir / temporaryName(dir, destination.filename().string())).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (errorNumber) *errorNumber = error;
        return fail(errnoText("Could not create a file in " + dir.string(), error));
    }
    std::unique_ptr<TemporaryFile> file(new TemporaryFile(fs::path(name), fd, true));
    if (::fchmod(fd, mode) != 0) {
        const int error = errno;
        if (errorNumber) *errorNumber = error;
        return fail(errnoText("Could not set the permissions of " + name, error));
    }
    return file;
}

TemporaryFile::~TemporaryFile() {
    close();
    if (named_ && !moved_) ::unlink(path_.c_str());  // nothing more to do if it is already gone
}

Result<void, std::string> TemporaryFile::syncAndClose() {
    if (fd_ < 0) return {};
    if (::fsync(fd_) != 0) return fail(errnoText("Could not flush " + path_.string(), errno));
    if (!named_) return {};  // closing would lose it
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(errnoText("Could not write " + path_.string(), errno));
    return {};
}

void TemporaryFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);  // nothing was written through it, or the caller checked syncAndClose
        fd_ = -1;
    }
}

// Links the file with no name to a fresh hidden name beside `destination`: a link
// cannot replace a file, so the rename that follows does.
Result<void, std::string> TemporaryFile::giveHiddenName(const fs::path& destination) {
    const fs::path dir = folderOf(destination);
    const std::string pattern = (dir / temporaryName(dir, destination.filename().string())).string();
    constexpr int kAttempts = 100;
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
    close();
    if (::rename(path_.c_str(), destination.c_str()) != 0) {
        return fail(errnoText("Could not replace " + destination.string(), errno));
    }
    moved_ = true;
    return {};
}
