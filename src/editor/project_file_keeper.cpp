#include "editor/project_file_keeper.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr int kMaxNames = 99;

std::string describe(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// Writes all of `bytes` to `fd` and closes it; false (with errno) on any failure.
bool writeAllAndClose(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            errno = error;
            return false;
        }
        done += size_t(n);
    }
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    return ::close(fd) == 0;
}

}  // namespace

FileKeepingCalls FileKeepingCalls::system() {
    FileKeepingCalls calls;
    calls.renameNoReplace = [](const char* from, const char* to) {
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    };
    calls.link = [](const char* from, const char* to) { return ::link(from, to); };
    calls.createExclusive = [](const char* path) {
        return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    };
    return calls;
}

FileKeepingCalls& fileKeepingCalls() {
    static FileKeepingCalls calls = FileKeepingCalls::system();
    return calls;
}

Result<fs::path, std::string> keepFileAside(const fs::path& file, const fs::path& base, const FileKeepingCalls& calls) {
    std::string why;
    // Whether each way still works on this file system; one that failed for a
    // reason other than a taken name is not tried again with the next name.
    bool mayRename = true;
    bool mayLink = true;
    bool mayCopy = true;
    std::string bytes;
    bool haveBytes = false;

    for (int attempt = 1; attempt <= kMaxNames && (mayRename || mayLink || mayCopy); ++attempt) {
        const fs::path target = attempt == 1 ? base : fs::path(base.string() + "_" + std::to_string(attempt));

        if (mayRename) {
            if (calls.renameNoReplace(file.c_str(), target.c_str()) == 0) return target;
            if (errno == EEXIST) continue;
            why = describe("rename", errno);
            mayRename = false;
        }

        if (mayLink) {
            if (calls.link(file.c_str(), target.c_str()) == 0) {
                // The kept name holds the file; the old name goes, and if it cannot,
                // the next save replaces it with a new file (saves write a new file
                // and rename it), leaving the kept one alone.
                ::unlink(file.c_str());
                return target;
            }
            if (errno == EEXIST) continue;
            why += "; " + describe("link", errno);
            mayLink = false;
        }

        if (mayCopy) {
            if (!haveBytes) {
                std::ifstream in(file, std::ios::binary);
                if (!in) {
                    why += "; " + describe("read", errno);
                    mayCopy = false;
                    continue;
                }
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                if (in.bad()) {
                    why += "; read: the file could not be read to its end";
                    mayCopy = false;
                    continue;
                }
                haveBytes = true;
            }
            const int fd = calls.createExclusive(target.c_str());
            if (fd < 0) {
                if (errno == EEXIST) continue;
                why += "; " + describe("create", errno);
                mayCopy = false;
                continue;
            }
            if (!writeAllAndClose(fd, bytes)) {
                why += "; " + describe("write", errno);
                ::unlink(target.c_str());
                mayCopy = false;
                continue;
            }
            // A full copy is kept; the old name may stay, the next save replaces it.
            ::unlink(file.c_str());
            return target;
        }
    }
    if (why.empty()) why = "no free name beside it";
    return fail(why);
}
