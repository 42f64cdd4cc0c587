// Keeping a project file that could not be read: it is moved to a fresh name
// beside it, so that the editor's first save does not destroy what the user may
// still recover. No existing file is ever replaced. Renaming without replacing is
// not offered by every file system (NFS, CIFS, some FUSE mounts refuse it), so a
// hard link with the old name removed, and then an exclusive create and copy,
// stand in for it. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "support/result.h"

// The system calls the keeping goes through, each with the C library's contract
// (0 or a file descriptor on success, -1 and errno on failure). The editor uses
// fileKeepingCalls(); a test replaces one of them to make it fail.
struct FileKeepingCalls {
    std::function<int(const char* from, const char* to)> renameNoReplace;
    std::function<int(const char* from, const char* to)> link;
    // Creates `path` for writing; fails with EEXIST when it exists.
    std::function<int(const char* path)> createExclusive;

    static FileKeepingCalls system();
};

// The calls keepFileAside uses by default (the system's, until a test swaps them).
FileKeepingCalls& fileKeepingCalls();

// Keeps `file` under `base`, or `base` + "_2", "_3"… when that name is taken.
// Returns the name it now has, or what went wrong with every way of keeping it.
Result<std::filesystem::path, std::string> keepFileAside(const std::filesystem::path& file,
                                                         const std::filesystem::path& base,
                                                         const FileKeepingCalls& calls = fileKeepingCalls());
