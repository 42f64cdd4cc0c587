#include "model/auto_zoom_settings.h"

#include "model/checked_number.h"

double AutoZoomSettings::checkedAggressiveness() const {
    return checkedNumber(aggressiveness, 0, 1, AutoZoomSettings{}.aggressiveness);
}

Json toJson(const AutoZoomSettings& s) {
    return Json{{"aggressiveness", s.aggressiveness}, {"useTemporalDiff", s.useTemporalDiff}};
}

AutoZoomSettings autoZoomSettingsFromJson(const Json& json) {
    requireObject(json);
    AutoZoomSettings s;
    s.aggressiveness = read<double>(json, "aggressiveness");
    s.useTemporalDiff = read<bool>(json, "useTemporalDiff");
    return s;
}
