// ScreenFactories: how the window makes the screens that other folders own. Each
// returns a new, parentless widget (or null, or is unset: the window then shows its
// empty background for that mode); the window takes ownership, shows it while its mode
// lasts and deletes it (deleteLater) when the mode changes, so a screen's view models
// live exactly as long as the mode. A screen reaches the rest of the application only
// through the environment's objects (AppViewModel operations, SettingsManager).
#pragma once

#include <filesystem>
#include <functional>

#include "app/core/app_environment.h"

class QWidget;

struct ScreenFactories {
    std::function<QWidget*(const AppEnvironment& env)> home;       // the library
    std::function<QWidget*(const AppEnvironment& env)> recording;  // the recording screen
    // The editor on one recording folder; a fresh editor (and view models) every time.
    std::function<QWidget*(const AppEnvironment& env, const std::filesystem::path& folder)> editing;
};
