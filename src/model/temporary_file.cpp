#include "model/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

}  // namespace

Result<std::unique_ptr<TemporaryFile>, std::string> TemporaryFile::createBeside(const fs::path& destination,
                                                                                mode_t mode, int* errorNumber) {
    const fs::path dir = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    std::string name = (dir / temporaryName(dir, destination.filename().string())).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (errorNumber) *errorNumber = error;
        return fail(errnoText("Could not create a file in " + dir.string(), error));
    }
    std::unique_ptr<TemporaryFile> file(new TemporaryFile(fs::path(name), fd));
    if (::fchmod(fd, mode) != 0) {
        const int error = errno;
        if (errorNumber) *errorNumber = error;
        return fail(errnoText("Could not set the permissions of " + name, error));
    }
    return file;
}

TemporaryFile::~TemporaryFile() {
    close();
    if (!moved_) ::unlink(path_.c_str());  // nothing more to do if it is already gone
}

Result<void, std::string> TemporaryFile::syncAndClose() {
    if (fd_ < 0) return {};
    if (::fsync(fd_) != 0) return fail(errnoText("Could not flush " + path_.string(), errno));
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

Result<void, std::string> TemporaryFile::moveOver(const fs::path& destination) {
    close();
    if (::rename(path_.c_str(), destination.c_str()) != 0) {
        return fail(errnoText("Could not replace " + destination.string(), errno));
    }
    moved_ = true;
    return {};
}
