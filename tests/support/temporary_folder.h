// A folder of a test's own for the files it writes: made fresh under the system's
// temporary folder by mkdtemp (a new name, open to its owner only) and removed with
// the object. Never a folder of a fixed name or one made from the process id, which
// another run (a later process given the same id, or one in another pid namespace
// sharing the temporary folder) or another fixture of the same process may hold.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

class TemporaryFolder {
public:
    // A new empty folder "<prefix>_XXXXXX" in the temporary folder; when none can
    // be made, path() is empty and error() says why.
    explicit TemporaryFolder(const std::string& prefix) {
        std::error_code failed;
        const std::filesystem::path base = std::filesystem::temp_directory_path(failed);
        if (failed) {
            error_ = "no temporary folder: " + failed.message();
            return;
        }
        std::string pattern = (base / (prefix + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
        } else {
            error_ = "could not make a folder " + pattern + ": " + std::strerror(errno);
        }
    }
    // Removes the folder with all in it; what cannot be removed fails the test.
    ~TemporaryFolder() {
        if (path_.empty()) return;
        std::error_code failed;
        std::filesystem::remove_all(path_, failed);
        if (failed) ADD_FAILURE() << "could not remove the test folder " << path_ << ": " << failed.message();
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    std::filesystem::path path_;
    std::string error_;
};
