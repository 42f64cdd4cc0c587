// The stored-file fixtures of the model tests (tests/fixtures/model).
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#include "model/file_io.h"
#include "model/uuid.h"

inline std::filesystem::path fixture(const char* name) {
    return std::filesystem::path(OSTRAVAL_TEST_FIXTURES) / "model" / name;
}

inline Json fixtureJson(const char* name) {
    auto json = readJsonFile(fixture(name));
    EXPECT_TRUE(json.ok()) << name;
    return json.ok() ? *json : Json();
}

// A fresh folder under the system's temporary folder, removed with what it holds.
struct TempFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ostraval-model-test-" + Uuid::generate().toString());
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};
