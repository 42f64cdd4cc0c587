/*
 * Minimises and restores the application's window by picking one from the top-level widgets, and
 * hands both actions to the root view model as its services.
 */
#include "app/shell/window_control.h"

#include <QApplication>
#include <QWidget>

namespace {

// Returns the first top-level plain window, in topLevelWidgets order, that is minimised or visible
// as asked. Dialogs and popups fail the type test. Returns null when none match.
QWidget* firstWindow(bool minimisedOnly) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowType() != Qt::Window) continue;
        if (minimisedOnly ? widget->isMinimized() : widget->isVisible()) return widget;
    }
    return nullptr;
}

}  // namespace

void WindowControl::minimizeWindow() {
    QWidget* window = QApplication::activeWindow();
    if (!window) window = firstWindow(false);
    if (window) window->showMinimized();
}

void WindowControl::restoreWindow() {
    QWidget* window = firstWindow(true);
    if (window) window->showNormal();
    else window = QApplication::activeWindow() ? QApplication::activeWindow() : firstWindow(false);
    if (window) {
        window->raise();
        window->activateWindow();
    }
}

AppViewModel::Services desktopServices() {
    AppViewModel::Services services = AppViewModel::Services::standard();
    services.minimizeWindow = &WindowControl::minimizeWindow;
    services.restoreWindow = &WindowControl::restoreWindow;
    return services;
}
