// A private, empty home folder for the length of a test: HOME (and the XDG config
// folder that could redirect Documents) point into it, and both come back afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/uuid.h"

class TempHome {
public:
    TempHome() : root_(std::filesystem::temp_directory_path() / ("ostraval-home-" + Uuid::generate().toString())) {
        std::filesystem::create_directories(root_);
        saved_ = {{"HOME", get("HOME")}, {"XDG_CONFIG_HOME", get("XDG_CONFIG_HOME")}};
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / ".config").c_str(), 1);
    }
    ~TempHome() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path recordings() const { return root_ / "Documents" / "Ostraval"; }

private:
    static std::optional<std::string> get(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
