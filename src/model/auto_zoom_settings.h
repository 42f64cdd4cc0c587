// Settings of the automatic zoom generator: its intensity and a stored switch that
// is carried along with the record. A plain value held by the settings file and by
// every edit project.
#pragma once

#include "model/json_coding.h"

struct AutoZoomSettings {
    double aggressiveness = 0.5;
    bool useTemporalDiff = true;

    // aggressiveness limited to 0…1 (not a number gives the default 0.5).
    double checkedAggressiveness() const;

    bool operator==(const AutoZoomSettings&) const = default;
};

Json toJson(const AutoZoomSettings& settings);
// Both keys are required.
AutoZoomSettings autoZoomSettingsFromJson(const Json& json);

template <>
inline AutoZoomSettings decodeValue<AutoZoomSettings>(const Json& v) {
    return autoZoomSettingsFromJson(v);
}
