// Shared helpers of the widget tests: one QApplication for the whole run
// (offscreen unless QT_QPA_PLATFORM says otherwise, the kit's dark theme,
// animations off so every change lands at once), a wait that runs the event
// loop, and grabs saved as <build dir>/grabs/<screen>/<state>.png.
//   QApplication& app = uiTestApp();
//   saveGrab(widget, "library", "empty");
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "ui/animation.h"
#include "ui/dark_theme.h"

#ifndef OSTRAVAL_BUILD_DIR
#define OSTRAVAL_BUILD_DIR "."
#endif

inline QApplication& uiTestApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    applyDarkTheme(*app);
    Animations::setEnabled(false);
    return *app;
}

// Runs the event loop until `done` holds or `timeout` passes; returns `done()`.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The folder grabs of `screen` go to (made when missing).
inline QString grabDir(const QString& screen) {
    const QString dir = QStringLiteral(OSTRAVAL_BUILD_DIR "/grabs/") + screen;
    QDir().mkpath(dir);
    return dir;
}

// Saves `widget.grab()` as <build dir>/grabs/<screen>/<state>.png; returns the path.
inline QString saveGrab(QWidget& widget, const QString& screen, const QString& state) {
    const QString path = grabDir(screen) + QLatin1Char('/') + state + QStringLiteral(".png");
    widget.grab().save(path);
    return path;
}
