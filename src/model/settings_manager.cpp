/*
 * Keeps one AppSettings in memory; each setSettings replaces it, notifies observers, then writes
 * it.
 */
#include "model/settings_manager.h"

SettingsManager::SettingsManager(QObject* parent) : QObject(parent), settings_(AppSettings::loadOrDefaults()) {
    AppSettings::removeStaleSaves();
}

void SettingsManager::setSettings(const AppSettings& settings) {
    settings_ = settings;
    emit settingsChanged(settings_);
    settings_.save();
}
