// The one Qt application of a test run and the waits that run its event loop,
// shared by every suite: a QApplication (the tray item and the widgets need one),
// offscreen unless QT_QPA_PLATFORM names another platform, made on first use and
// kept until the process ends.
//   qtTestApp();
//   ASSERT_TRUE(waitUntil([&] { return done; }));
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <QApplication>
#include <QEventLoop>

inline QApplication& qtTestApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "ostraval_tests";
    static char* argv[] = {name, nullptr};
    // Held by a static pointer for the whole run: destroying it while other statics
    // (fonts, thread pools) still live is not worth the trouble in a test.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until `done` holds or `timeout` passes; returns `done()`.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    qtTestApp();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs the event loop for `duration`.
inline void processEventsFor(std::chrono::milliseconds duration) {
    waitUntil([] { return false; }, duration);
}
