// TemporaryFile: a new file in the destination's folder, for writing a file whole
// before anyone can see it: moved over the destination when complete, gone on
// every other way out (a crash mid-write never leaves a truncated destination).
// Owned by whoever writes the file.
//
// A file made with no name (createUnnamedBeside) leaves nothing at all behind
// when the process is killed or crashes while writing it: it gets a name only in
// moveOver. A named one has a hidden name beside the destination from the start
// and is removed by its owner's destructor; a killed owner leaves it, so the
// owner holds an open-file-description lock on it for as long as it lives (the
// lock goes with the process), and removeStale takes away the ones no live writer
// holds.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

// What one removeStale did in a folder.
struct StaleTemporarySweep {
    std::vector<std::string> removed;   // the names taken away
    std::vector<std::string> problems;  // what could not be looked at or removed, with why

    bool operator==(const StaleTemporarySweep&) const = default;
};

class TemporaryFile {
public:
    // The permissions of a new file: exactly `mode` (whatever the umask), or with
    // std::nullopt those any program's new file gets (0666 less the umask, or what
    // the folder's default ACL says).
    using Mode = std::optional<mode_t>;

    // Creates ".<destination name>.XXXXXX" beside `destination` (six letters or
    // digits), never over an existing file, and locks it; a name too long for that
    // is shortened in it. On failure `errorNumber`, when given, receives the failed
    // call's errno.
    static Result<std::unique_ptr<TemporaryFile>, std::string> createBeside(const std::filesystem::path& destination,
                                                                            Mode mode = 0644,
                                                                            int* errorNumber = nullptr);
    // Creates a file with no name in the destination's folder (O_TMPFILE). Where the
    // folder's file system makes no such files, or /proc is not there to name them
    // by, a named one as createBeside makes.
    static Result<std::unique_ptr<TemporaryFile>, std::string> createUnnamedBeside(
        const std::filesystem::path& destination, Mode mode = 0644, int* errorNumber = nullptr);

    // Removes from `folder` the named temporaries that killed or crashed writers
    // left: regular files named exactly as createBeside names them, for a
    // destination name that `isDestinationName` takes, on which no live process
    // holds the writer's lock. Anything else (a link, a folder, another name, a
    // file whose lock cannot be tested) is left as it is.
    static StaleTemporarySweep removeStale(const std::filesystem::path& folder,
                                           const std::function<bool(std::string_view)>& isDestinationName);

    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Where another writer opens the file by path: its hidden name, or for a file
    // with no name its descriptor's entry in /proc/self/fd (usable while this
    // object holds the descriptor, that is until moveOver or the destructor).
    const std::filesystem::path& path() const { return path_; }
    bool hasName() const { return named_; }
    // The open descriptor, for writing through it. It stays open until moveOver or
    // the destructor: it holds the lock (and a file with no name has no other hold).
    int fd() const { return fd_; }
    // Flushes the contents to the disk.
    Result<void, std::string> sync();
    // Renames the file over `destination` (a file with no name gets a hidden name
    // beside it first) and closes it; afterwards it is no longer removed.
    Result<void, std::string> moveOver(const std::filesystem::path& destination);

private:
    TemporaryFile(std::filesystem::path path, int fd, bool named) : path_(std::move(path)), fd_(fd), named_(named) {}
    static Result<std::unique_ptr<TemporaryFile>, std::string> createNamed(const std::filesystem::path& destination,
                                                                           Mode mode, int* errorNumber);
    void close();
    Result<void, std::string> giveHiddenName(const std::filesystem::path& destination);
    std::filesystem::path path_;
    int fd_ = -1;
    bool named_ = true;
    bool moved_ = false;
};
