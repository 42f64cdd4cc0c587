// The application-wide settings store: holds the settings read from settings.json
// once, when it is made, and saves every assignment. One instance per run, owned by
// the application and used on the main thread only.
#pragma once

#include <QObject>

#include "model/app_settings.h"

class SettingsManager : public QObject {
    Q_OBJECT

public:
    // Loads AppSettings::filePath(), or the built-in defaults when it cannot be read in
    // full, and removes what saves of it killed before their rename left. Loading
    // writes nothing.
    explicit SettingsManager(QObject* parent = nullptr);

    // A copy of the current settings.
    AppSettings settings() const { return settings_; }
    // Stores the value, tells the observers (settingsChanged) and saves it to the
    // settings file (a failed write is ignored).
    void setSettings(const AppSettings& settings);

signals:
    void settingsChanged(const AppSettings& settings);

private:
    AppSettings settings_;
};
