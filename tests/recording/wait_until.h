// Waiting on a condition in tests that have no event loop to run: polls until it
// holds or a generous deadline passes, so a loaded two-core machine still passes
// and a healthy one does not wait longer than it needs.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace capture_test {

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace capture_test
