#include "app/shell/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>

#include "app/core/app_view_model.h"
#include "app/core/updater_controller.h"
#include "app/shell/content_view.h"

MainWindow::MainWindow(AppEnvironment env, ScreenFactories factories, UpdaterController* updater, QWidget* parent)
    : QMainWindow(parent), env_(env), updater_(updater) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Ostraval"));
    contentView_ = new ContentView(env_, std::move(factories), this);
    setCentralWidget(contentView_);
    // The content holds the 800 × 600 minimum; the window adds its menu bar to it.

    // The application's menu in the usual groups: updates after the application's
    // information, then settings, then quitting.
    QMenu* menu = menuBar()->addMenu(QStringLiteral("Ostraval"));
    updatesAction_ = menu->addAction(QStringLiteral("Check for Updates..."));
    connect(updatesAction_, &QAction::triggered, this, [this] {
        if (updater_) updater_->checkForUpdates(this);
    });

    menu->addSeparator();
    settingsAction_ = menu->addAction(QStringLiteral("Settings..."));
    settingsAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settingsAction_->setShortcutContext(Qt::ApplicationShortcut);
    connect(settingsAction_, &QAction::triggered, this, [this] { env_.appViewModel->setShowSettings(true); });

    menu->addSeparator();
    quitAction_ = menu->addAction(QStringLiteral("Quit"));
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction_->setShortcutContext(Qt::ApplicationShortcut);
    quitAction_->setMenuRole(QAction::QuitRole);
    connect(quitAction_, &QAction::triggered, this, &MainWindow::requestQuit);
    // The shortcuts belong to the window too, so they outlive a disabled menu bar.
    addActions({settingsAction_, quitAction_});

    // The settings overlay dims the window's content; the menu bar above it is
    // disabled meanwhile, so nothing is reached around the overlay.
    connect(env_.appViewModel, &AppViewModel::showSettingsChanged, this,
            [this](bool shown) { menuBar()->setEnabled(!shown); });
    menuBar()->setEnabled(!env_.appViewModel->showSettings());
}

void MainWindow::requestQuit() { close(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    AppViewModel* model = env_.appViewModel;
    if (!readyToClose_ && model->isRecording()) {
        // A recording runs: stop it the normal way (files written, folder complete),
        // then close again.
        event->ignore();
        if (stopping_) return;
        stopping_ = true;
        model->stopRecordingForExit([this] {
            readyToClose_ = true;
            QMetaObject::invokeMethod(
                this, [this] { close(); }, Qt::QueuedConnection);
        });
        return;
    }
    // The screen's teardown (saving, cancelling) runs before the application ends.
    contentView_->tearDownScreen();
    event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) contentView_->handleActivationChange(isActiveWindow());
}
