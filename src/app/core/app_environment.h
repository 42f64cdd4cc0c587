// AppEnvironment: the three application-wide objects every screen reads, in the order
// the window hands them down. They are made once by main() and outlive every screen,
// so a screen may keep the pointers for its whole life.
#pragma once

class AppViewModel;
class SettingsManager;
class NotificationViewModel;

struct AppEnvironment {
    AppViewModel* appViewModel = nullptr;
    SettingsManager* settingsManager = nullptr;
    NotificationViewModel* notificationViewModel = nullptr;

    bool operator==(const AppEnvironment&) const = default;
};
