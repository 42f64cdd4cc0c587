// A QGuiApplication for tests that draw text (fonts need one): call ensureGuiApp()
// before measuring or drawing text. Uses the offscreen platform unless the
// environment names another; the application lives until the process ends.
#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <QtGlobal>

inline QGuiApplication& ensureGuiApp() {
    if (!QGuiApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "export_tests";
        static char* argv[] = {name, nullptr};
        // Held by a static pointer for the whole run: destroying it while other statics
        // (fonts, thread pools) still live is not worth the trouble in a test.
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
    }
    return *qGuiApp;
}
