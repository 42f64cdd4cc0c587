// The one Qt application of a test run and the waits of every suite.
//
// qtTestApp() makes the run's QApplication on first use (the tray item, the widgets
// and the players all run on it) and keeps it until the process ends: the offscreen
// platform unless QT_QPA_PLATFORM names another, the executable's own name as its
// name, no other settings (a suite that wants the kit's theme asks uiTestApp() in
// widget_test_support.h).
//
// waitUntil() runs the event loop until a condition holds or a generous deadline
// passes (QTest::qWaitFor, deferred deletes included); a caller that knows its own
// deadline passes it. pollUntil() waits the same way without running the event
// loop, for conditions that threads or other processes make true; it is the one
// wait a suite without Qt can use.
//   qtTestApp();
//   ASSERT_TRUE(waitUntil([&] { return done; }));
//   ASSERT_TRUE(pollUntil([&] { return frames.load() > 3; }));
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// How long a condition wait gives its condition unless the caller says otherwise:
// far beyond what a loaded two-core sanitizer build needs, so only a real fault
// runs into it.
inline constexpr std::chrono::milliseconds kTestWaitDeadline = std::chrono::seconds(60);

// Polls `done` until it holds or `timeout` passes, without running any event loop;
// returns done(). For waits on threads or processes only: a suite without Qt, or a
// test whose objects must not see Qt events while it waits.
inline bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kTestWaitDeadline) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The Qt part, for the suites built with Qt Widgets.
#if __has_include(<QApplication>)

#include <cerrno>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QtCore/qtestsupport_core.h>

inline QApplication& qtTestApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char* argv[] = {program_invocation_name, nullptr};
    // Held by a static pointer for the whole run: destroying it while other statics
    // (fonts, thread pools) still live is not worth the trouble in a test.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until `done` holds or `timeout` passes; returns done().
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kTestWaitDeadline) {
    qtTestApp();
    return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
}

// Runs the event loop for `duration`: for a test that checks that something does
// NOT happen within a time, or whose subject runs for a time.
inline void processEventsFor(std::chrono::milliseconds duration) {
    qtTestApp();
    QTest::qWait(static_cast<int>(duration.count()));
}

// Runs what is queued now (posted calls, deferred deletes), without waiting for timers.
inline void flushEvents() {
    qtTestApp();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

#endif
