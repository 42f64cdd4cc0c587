#include "model/auto_zoom_settings.h"

#include "model/field_table.h"

using Z = AutoZoomSettings;

static constexpr auto kFields =
    fieldTable(field("aggressiveness", &Z::aggressiveness).within(0, 1), field("useTemporalDiff", &Z::useTemporalDiff));

double Z::checkedAggressiveness() const { return checkedField<kFields, &Z::aggressiveness>(*this); }

Json toJson(const AutoZoomSettings& settings) { return kFields.write(settings); }

AutoZoomSettings autoZoomSettingsFromJson(const Json& json) { return kFields.read(json); }
