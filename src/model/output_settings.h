// Size and frame rate of the exported video, with the rule that derives the output
// width from the source's aspect ratio. A plain value held by the settings file and
// by every edit project.
#pragma once

#include <cstdint>

#include "model/geometry.h"
#include "model/json_coding.h"

struct OutputSettings {
    Size resolution{1920, 1080};
    std::int64_t fps = 60;
    bool autoAspectRatio = false;

    // Bounds of the checked values handed to the export.
    static constexpr int kMaxFps = 120;
    static constexpr double kMaxDimension = 8192;

    // The output width for a source of the given size: with autoAspectRatio on and a
    // positive source, source width ÷ source height × resolution height rounded half
    // away from zero and raised by one when odd; otherwise resolution width as stored.
    double outputWidth(double sourceWidth, double sourceHeight) const;

    // fps limited to 1…kMaxFps, safe to divide by.
    int checkedFps() const;
    // The output frame size for a source: outputWidth and resolution height, each a
    // whole even number in 2…kMaxDimension (odd raised by one; not a number gives the default).
    Size checkedOutputSize(double sourceWidth, double sourceHeight) const;

    bool operator==(const OutputSettings&) const = default;
};

Json toJson(const OutputSettings& settings);
// "resolution" and "fps" are required; "autoAspectRatio" may be absent (false); the
// legacy "backgroundType" is ignored whatever it holds.
OutputSettings outputSettingsFromJson(const Json& json);

template <>
inline OutputSettings decodeValue<OutputSettings>(const Json& v) {
    return outputSettingsFromJson(v);
}
