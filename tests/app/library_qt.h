// The Qt application of the library's tests (offscreen unless QT_QPA_PLATFORM
// says otherwise), made on first use and kept for the run, and a wait that runs
// the event loop until a condition holds.
#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QThreadPool>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace library_test {

inline QApplication& libraryApp() {
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    libraryApp();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace library_test
