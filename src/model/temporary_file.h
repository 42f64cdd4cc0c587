// TemporaryFile: a new file under a fresh hidden name in the destination's
// folder, for writing a file whole before anyone can see it: moved over the
// destination when complete, removed on every other way out (a crash mid-write
// never leaves a truncated destination). Owned by whoever writes the file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/result.h"

class TemporaryFile {
public:
    // Creates ".<destination name>.XXXXXX" beside `destination`, never over an
    // existing file, with permissions `mode`; a name too long for that is
    // shortened in it. On failure `errorNumber`, when given,
    // receives the failed call's errno.
    static Result<std::unique_ptr<TemporaryFile>, std::string> createBeside(const std::filesystem::path& destination,
                                                                            mode_t mode = 0644,
                                                                            int* errorNumber = nullptr);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The open descriptor (for writing through it), -1 once closed.
    int fd() const { return fd_; }
    // Flushes the contents to the disk and closes the descriptor.
    Result<void, std::string> syncAndClose();
    // Closes the descriptor, for a file another writer fills by its path.
    void close();
    // Renames the file over `destination`; afterwards it is no longer removed.
    Result<void, std::string> moveOver(const std::filesystem::path& destination);

private:
    TemporaryFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;
    bool moved_ = false;
};
