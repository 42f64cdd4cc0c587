// ContentView: the window's root widget. It shows the screen of AppViewModel's mode
// (made anew each time the mode changes value, the old one deleted later, never inside
// its own handler), lays the settings overlay over it while showSettings is true, and
// probes the permission again when the window becomes active on the permission screen.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/core/app_environment.h"
#include "app/core/app_mode.h"
#include "app/shell/screen_factories.h"

class SettingsOverlay;

class ContentView : public QWidget {
    Q_OBJECT

public:
    // The least room the window gives its screens.
    static constexpr int kMinimumWidth = 800;
    static constexpr int kMinimumHeight = 600;

    ContentView(AppEnvironment env, ScreenFactories factories, QWidget* parent = nullptr);
    ~ContentView() override;

    const AppEnvironment& environment() const { return env_; }
    // The screen now shown (null only after tearDownScreen).
    QWidget* currentScreen() const { return screen_; }
    const AppMode& shownMode() const { return shownMode_; }
    // The settings overlay while it is shown, else null.
    QWidget* settingsOverlay() const;

    // Deletes the shown screen now, so that its teardown (saving, cancelling) runs
    // before the application exits.
    void tearDownScreen();
    // The window became active (true) or inactive: on the permission screen an
    // activation probes again.
    void handleActivationChange(bool active);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMode(const AppMode& mode);
    QWidget* makeScreen(const AppMode& mode);
    void updateSettingsOverlay(bool show);

    AppEnvironment env_;
    ScreenFactories factories_;
    AppMode shownMode_;
    QPointer<QWidget> screen_;
    QPointer<SettingsOverlay> overlay_;
};
