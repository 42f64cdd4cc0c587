// Shared helpers of the widget tests: the run's QApplication (qt_test_app.h,
// with waitUntil) with the kit's dark theme and animations off so every change
// lands at once, and grabs saved as <build dir>/grabs/<screen>/<state>.png.
//   QApplication& app = uiTestApp();
//   saveGrab(widget, "library", "empty");
#pragma once

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "qt_test_app.h"
#include "ui/animation.h"
#include "ui/dark_theme.h"

#ifndef OSTRAVAL_BUILD_DIR
#define OSTRAVAL_BUILD_DIR "."
#endif

// The run's application with the kit's dark theme and animations off, whichever
// suite made the application first.
inline QApplication& uiTestApp() {
    QApplication& app = qtTestApp();
    static const bool themed = [&app] {
        applyDarkTheme(app);
        Animations::setEnabled(false);
        return true;
    }();
    (void)themed;
    return app;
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
