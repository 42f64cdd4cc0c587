// Runs one test of the recording screens' suite again in a child process on the
// xcb platform (the test display), where only a real window system shows what
// reaches the screen. The test calls rerunOnXcb() unless isXcbRerun(), and does
// its work in the child:
//   if (!isXcbRerun()) {
//       EXPECT_TRUE(rerunOnXcb("Suite.Name"));
//       return;
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline bool isXcbRerun() { return std::getenv("OSTRAVAL_OVERLAY_XCB_CHILD") != nullptr; }

// The child's output is shown only when it fails.
inline testing::AssertionResult rerunOnXcb(const char* name) {
    const std::string self = std::string(OSTRAVAL_BUILD_DIR) + "/tests/recording_ui_tests";
    // The xcb platform's D-Bus connection keeps a buffer to the end: not ours to check.
    const std::string command = "OSTRAVAL_OVERLAY_XCB_CHILD=1 QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 " + self +
                                " --gtest_filter=" + name + " 2>&1";
    std::string output;
    FILE* child = popen(command.c_str(), "r");
    if (!child) return testing::AssertionFailure() << "cannot start " << self;
    char chunk[4096];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, child)) > 0) output.append(chunk, n);
    if (pclose(child) == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << name << " failed on xcb:\n" << output;
}
