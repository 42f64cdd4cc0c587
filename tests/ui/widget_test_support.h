// Shared helpers of the widget tests: the run's QApplication (qt_test_app.h,
// with waitUntil) with the kit's dark theme and animations off so every change
// lands at once, and grabs saved as <build dir>/grabs/<screen>/<state>.png
// (save_grab.h).
//   QApplication& app = uiTestApp();
//   saveGrab(widget, "library", "empty");
#pragma once

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "qt_test_app.h"
#include "save_grab.h"
#include "ui/animation.h"
#include "ui/dark_theme.h"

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
