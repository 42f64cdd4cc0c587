/*
 * Holds one screen at a time, made by a factory for the app model's current mode, and replaces it
 * when currentModeChanged brings a different mode. The old screen is hidden at once and deleted
 * later. The settings overlay follows showSettingsChanged, fades in and out, and is kept above
 * whichever screen is shown. Resizes are passed on to both the screen and the overlay.
 */
#include "app/shell/content_view.h"

#include <QResizeEvent>

#include "app/core/app_view_model.h"
#include "app/shell/permission_view.h"
#include "app/shell/settings_overlay.h"
#include "ui/theme.h"
#include "app/shell/splash_view.h"

ContentView::ContentView(AppEnvironment env, ScreenFactories factories, QWidget* parent)
    : QWidget(parent), env_(env), factories_(std::move(factories)) {
    setObjectName(QStringLiteral("contentView"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Theme::background());
    setPalette(colours);
    AppViewModel* model = env_.appViewModel;
    shownMode_ = model->currentMode();
    // The first screen is built here, before any signal is connected, so the view is never empty.
    screen_ = makeScreen(shownMode_);
    screen_->setParent(this);
    screen_->setGeometry(rect());
    screen_->show();
    connect(model, &AppViewModel::currentModeChanged, this, &ContentView::showMode);
    connect(model, &AppViewModel::showSettingsChanged, this, &ContentView::updateSettingsOverlay);
    // The signal reports only later changes, so an overlay that was already requested is opened
    // here.
    if (model->showSettings()) updateSettingsOverlay(true);
}

ContentView::~ContentView() = default;

// An overlay that is fading out counts as gone.
QWidget* ContentView::settingsOverlay() const { return overlay_ && !overlay_->isClosing() ? overlay_.data() : nullptr; }

QWidget* ContentView::makeScreen(const AppMode& mode) {
    QWidget* screen = nullptr;
    switch (mode.kind()) {
    case AppMode::Kind::splash: screen = new SplashView; break;
    case AppMode::Kind::permission: screen = new PermissionView(env_.appViewModel); break;
    case AppMode::Kind::home:
        if (factories_.home) screen = factories_.home(env_);
        break;
    case AppMode::Kind::recording:
        if (factories_.recording) screen = factories_.recording(env_);
        break;
    case AppMode::Kind::editing:
        if (factories_.editing) screen = factories_.editing(env_, mode.folder());
        break;
    }
    if (!screen) screen = new QWidget;  // no factory for this mode: the empty background
    return screen;
}

void ContentView::showMode(const AppMode& mode) {
    if (mode == shownMode_ && screen_) return;  // an equal mode rebuilds nothing
    shownMode_ = mode;
    if (QWidget* old = screen_) {
        // The old screen may be running the very handler that changed the mode (its own
        // "Library" button): hide it now, delete it once that handler has returned.
        old->hide();
        old->deleteLater();
    }
    screen_ = makeScreen(mode);
    screen_->setParent(this);
    screen_->setGeometry(rect());
    screen_->show();
    // A new child widget is stacked above older ones, so the overlay is raised again to stay on
    // top.
    if (overlay_) overlay_->raise();
}

// Deleting through the QPointer leaves screen_ null, which resizeEvent then skips.
void ContentView::tearDownScreen() { delete screen_.data(); }

void ContentView::handleActivationChange(bool active) {
    if (!active) return;
    AppViewModel* model = env_.appViewModel;
    // Only the permission screen probes again on activation; every other mode ignores it.
    if (model->currentMode().is(AppMode::Kind::permission)) model->checkPermission();
}

void ContentView::updateSettingsOverlay(bool show) {
    if (show) {
        // A closing overlay is not revived: a new one is made while the old one finishes fading
        // and deletes itself.
        if (overlay_ && !overlay_->isClosing()) return;
        overlay_ = new SettingsOverlay(env_, this);
        overlay_->setGeometry(rect());
        overlay_->fadeIn();
        overlay_->raise();
    } else if (overlay_) {
        overlay_->fadeOutAndDelete();
    }
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (screen_) screen_->setGeometry(rect());
    if (overlay_) overlay_->setGeometry(rect());
}
