// The stored-file fixtures of the model tests (tests/fixtures/model).
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#include "model/file_io.h"

inline std::filesystem::path fixture(const char* name) {
    return std::filesystem::path(OSTRAVAL_TEST_FIXTURES) / "model" / name;
}

inline Json fixtureJson(const char* name) {
    auto json = readJsonFile(fixture(name));
    EXPECT_TRUE(json.ok()) << name;
    return json.ok() ? *json : Json();
}
