// TemporaryFile: a new file in the destination's folder, for writing a file whole
// before anyone can see it: moved over the destination when complete, gone on
// every other way out (a crash mid-write never leaves a truncated destination).
// Owned by whoever writes the file.
//
// A file made with no name (createUnnamedBeside) leaves nothing at all behind
// when the process is killed or crashes while writing it: it gets a name only in
// moveOver. A named one has a hidden name beside the destination from the start
// and is removed by its owner's destructor.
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
    // Creates a file with no name in the destination's folder (O_TMPFILE), with
    // permissions `mode`. Where the folder's file system makes no such files, or
    // /proc is not there to name them by, a named one as createBeside makes.
    static Result<std::unique_ptr<TemporaryFile>, std::string> createUnnamedBeside(
        const std::filesystem::path& destination, mode_t mode = 0644, int* errorNumber = nullptr);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Where another writer opens the file by path: its hidden name, or for a file
    // with no name its descriptor's entry in /proc/self/fd (usable while this
    // object holds the descriptor, that is until moveOver or the destructor).
    const std::filesystem::path& path() const { return path_; }
    bool hasName() const { return named_; }
    // The open descriptor (for writing through it), -1 once closed. A file with
    // no name keeps it until moveOver: it is the only hold on the file.
    int fd() const { return fd_; }
    // Flushes the contents to the disk and closes the descriptor (a file with no
    // name is only flushed).
    Result<void, std::string> syncAndClose();
    // Renames the file over `destination` (a file with no name gets a hidden name
    // beside it first); afterwards it is no longer removed.
    Result<void, std::string> moveOver(const std::filesystem::path& destination);

private:
    TemporaryFile(std::filesystem::path path, int fd, bool named) : path_(std::move(path)), fd_(fd), named_(named) {}
    void close();
    Result<void, std::string> giveHiddenName(const std::filesystem::path& destination);
    std::filesystem::path path_;
    int fd_ = -1;
    bool named_ = true;
    bool moved_ = false;
};
