// The QApplication the recording tests need for widget-level Qt objects (the
// tray item). Runs offscreen unless QT_QPA_PLATFORM says otherwise. A process
// holds one application object: when a test before created a plain
// QCoreApplication, none can be made here and this returns null (CTest runs
// every test in a process of its own, so there it never happens).
#pragma once

#include <QApplication>
#include <cstdlib>

namespace capture_test {

inline QApplication* ensureQtApp() {
    if (QCoreApplication* existing = QCoreApplication::instance()) return qobject_cast<QApplication*>(existing);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "recording_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // lives for the whole test run
    return app;
}

}  // namespace capture_test
