// The field table of the automatic zoom settings group, as the settings file and project.json store it.
#pragma once

#include "model/auto_zoom_settings.h"
#include "model/field_table.h"

inline constexpr auto kAutoZoomSettingsFields =
    fieldTable(field("aggressiveness", &AutoZoomSettings::aggressiveness).within(0, 1),
               field("useTemporalDiff", &AutoZoomSettings::useTemporalDiff));
