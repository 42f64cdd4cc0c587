#include "model/auto_zoom_settings.h"

#include "model/auto_zoom_settings_fields.h"

using Z = AutoZoomSettings;

double Z::checkedAggressiveness() const { return checkedField<kAutoZoomSettingsFields, &Z::aggressiveness>(*this); }

Json toJson(const AutoZoomSettings& settings) { return kAutoZoomSettingsFields.write(settings); }

AutoZoomSettings autoZoomSettingsFromJson(const Json& json) { return kAutoZoomSettingsFields.read(json); }
