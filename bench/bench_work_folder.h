// A folder of a bench's own for what it generates: made fresh under the system's
// temporary folder, so that what the bench removes afterwards is only ever what it
// made there (never a folder of a fixed name that another run or user may hold).
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

// A new empty folder "<prefix>_XXXXXX" in the temporary folder; the bench ends
// with a message when none can be made.
inline std::filesystem::path freshWorkFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "bench: could not create a folder %s: %s\n", pattern.c_str(), std::strerror(errno));
        std::exit(1);
    }
    return pattern;
}
