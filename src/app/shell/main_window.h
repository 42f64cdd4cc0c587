// MainWindow: the application's one window, holding the ContentView (at least
// 800 × 600 under the menu bar), and its menu "Ostraval": "Check for Updates...",
// "Settings..." (Ctrl+,) and "Quit" (Ctrl+Q); the menu bar is disabled while the
// settings overlay is shown. Closing it, Quit or a termination signal first stop a
// running recording the normal way and tear the shown screen down, then let the
// application end.
#pragma once

#include <QMainWindow>

#include "app/core/app_environment.h"
#include "app/shell/screen_factories.h"

class ContentView;
class QAction;
class UpdaterController;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(AppEnvironment env, ScreenFactories factories, UpdaterController* updater, QWidget* parent = nullptr);

    ContentView* contentView() const { return contentView_; }
    QAction* settingsAction() const { return settingsAction_; }
    QAction* checkForUpdatesAction() const { return updatesAction_; }
    QAction* quitAction() const { return quitAction_; }

    // Stops a recording (if one runs), tears the screen down, then closes the window.
    // Repeated requests while the stop runs do nothing more.
    void requestQuit();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    AppEnvironment env_;
    UpdaterController* updater_;
    ContentView* contentView_ = nullptr;
    QAction* settingsAction_ = nullptr;
    QAction* updatesAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    bool stopping_ = false;      // a recording is being stopped before closing
    bool readyToClose_ = false;  // the stop has ended: the next close is accepted
};
