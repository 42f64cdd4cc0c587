// The Qt application object of the recording tests, made on first use and kept
// for the whole run, and a wait that runs the event loop meanwhile. It is a
// QApplication (offscreen unless QT_QPA_PLATFORM says otherwise) because the
// tray item needs one; the other services need only its event loop.
#pragma once

#include <QApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

inline QCoreApplication& testApp() {
    if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "recording_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until `done` holds or `timeout` passes; returns `done()`.
inline bool processEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    testApp();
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
    processEventsUntil([] { return false; }, duration);
}
