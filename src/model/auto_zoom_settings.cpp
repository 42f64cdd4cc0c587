#include "model/auto_zoom_settings.h"

#include "model/field_table.h"

using Z = AutoZoomSettings;

static constexpr auto kAutoZoomSettingsFields =
    fieldTable(field("aggressiveness", &Z::aggressiveness).within(0, 1), field("useTemporalDiff", &Z::useTemporalDiff));

double Z::checkedAggressiveness() const { return checkedField<kAutoZoomSettingsFields, &Z::aggressiveness>(*this); }

Json toJson(const AutoZoomSettings& settings) { return kAutoZoomSettingsFields.write(settings); }

AutoZoomSettings autoZoomSettingsFromJson(const Json& json) { return kAutoZoomSettingsFields.read(json); }
