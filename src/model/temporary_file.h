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
// holds. Its name carries a marker of ours and, where the file system keeps user
// attributes, the file an attribute of ours, so that a sweep takes nothing that
// another program (or the user) made.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

// Whose temporaries a sweep takes: those made for the names given, and those
// made for every name with the extension given (".mp4", its ASCII letters in
// any case; empty for none).
struct SweptDestinations {
    std::vector<std::string> names;
    std::string extension;

    bool operator==(const SweptDestinations&) const = default;
};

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

    // How long a named temporary must have gone unwritten before a sweep takes it.
    // Its lock tells only of writers on this machine (a network file system
    // mounted without locks grants every lock): a live writer elsewhere writes a
    // movie every frame and a save at once, so ten minutes is far beyond any
    // pause of theirs, beyond NFS's attribute caching (a minute at most) and
    // beyond the clock skew between machines that share a folder.
    static constexpr std::chrono::minutes kQuietBeforeStale{10};

    // Whether `info` tells of a change less than kQuietBeforeStale ago, or after
    // now (by a clock on another machine): a writer may be at it still.
    static bool isWithinQuietTime(const struct stat& info);

    // Creates ".<destination name>.ostraval-XXXXXX" beside `destination` (six
    // letters or digits), never over an existing file, locks it and marks it as
    // ours (the attribute user.ostraval.temporary, holding its inode number, where
    // the file system keeps user attributes). A name too long for that is
    // shortened in it before its extension, at a character boundary (where the
    // extension leaves no room for a character before it, from the name's end),
    // and removeStale recognises it so shortened. On failure `errorNumber`, when
    // given, receives the failed call's errno.
    static Result<std::unique_ptr<TemporaryFile>, std::string> createBeside(const std::filesystem::path& destination,
                                                                            Mode mode = 0644,
                                                                            int* errorNumber = nullptr);
    // Creates a file with no name in the destination's folder (O_TMPFILE). Where the
    // folder's file system makes no such files, or /proc is not there to name them
    // by, a named one as createBeside makes.
    static Result<std::unique_ptr<TemporaryFile>, std::string> createUnnamedBeside(
        const std::filesystem::path& destination, Mode mode = 0644, int* errorNumber = nullptr);

    // Removes from `folder` the named temporaries that killed or crashed writers
    // left, and only what a writer of ours provably made and none can still be
    // using: regular files named exactly as createBeside names them, for a
    // destination name that `destinations` holds (shortened as createBeside
    // shortens it: long names alike up to there are not told apart), owned by
    // this user, with no other link, marked as made as that very file (where the
    // file system keeps the mark), unwritten for kQuietBeforeStale, on which no
    // process holds a lock of any kind (record or flock). Anything else (a link, a folder,
    // another name, a copy, a file whose locks cannot be tested) is left as it is,
    // and so are the bare ".<name>.XXXXXX" temporaries of earlier versions.
    static StaleTemporarySweep removeStale(const std::filesystem::path& folder, const SweptDestinations& destinations);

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
