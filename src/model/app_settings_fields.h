// The field table of the settings file.
#pragma once

#include "model/app_settings.h"
#include "model/field_table.h"

inline constexpr auto kAppSettingsFields = fieldTable(
    field("defaultCameraEnabled", &AppSettings::defaultCameraEnabled),
    field("defaultAudioEnabled", &AppSettings::defaultAudioEnabled),
    field("outputSettings", &AppSettings::outputSettings), field("cursorSettings", &AppSettings::cursorSettings),
    field("appearanceSettings", &AppSettings::appearanceSettings),
    field("cameraSettings", &AppSettings::cameraSettings), field("autoZoomSettings", &AppSettings::autoZoomSettings));
