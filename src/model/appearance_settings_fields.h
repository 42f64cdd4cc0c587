// The field table of the appearance settings group, as the settings file and project.json store it.
#pragma once

#include "model/appearance_settings.h"
#include "model/field_table.h"

inline constexpr auto kAppearanceSettingsFields =
    fieldTable(field("backgroundStyle", &AppearanceSettings::backgroundStyle, kBackgroundStyles),
               field("solidColor", &AppearanceSettings::solidColor),
               field("gradientPresetIndex", &AppearanceSettings::gradientPresetIndex),
               field("blurRadius", &AppearanceSettings::blurRadius).within(0, AppearanceSettings::kMaxRadius),
               field("wallpaperPreset", &AppearanceSettings::wallpaperPreset, kWallpaperPresets),
               field("animateBackground", &AppearanceSettings::animateBackground),
               field("padding", &AppearanceSettings::padding).within(0, AppearanceSettings::kMaxPadding),
               field("cornerRadius", &AppearanceSettings::cornerRadius).within(0, AppearanceSettings::kMaxRadius),
               field("shadowEnabled", &AppearanceSettings::shadowEnabled),
               field("shadowRadius", &AppearanceSettings::shadowRadius).within(0, AppearanceSettings::kMaxRadius),
               field("shadowOpacity", &AppearanceSettings::shadowOpacity).within(0, 1));
