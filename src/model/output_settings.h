// Size and frame rate of the exported video, with the rule that derives the output
// width from the source's aspect ratio. A plain value held by the settings file and
// by every edit project.
#pragma once

#include <cstdint>
#include <optional>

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

    // The frame size the export writes for a source of the given size: outputWidth and
    // resolution height, each cut to a whole number of pixels, when both are finite, in
    // 2…kMaxDimension and even once cut; none for any other size, which the export
    // refuses. The one check of the output size: whatever draws a frame, sizes a buffer
    // or plans zooms at the output's size takes it from here.
    std::optional<Size> exportSize(double sourceWidth, double sourceHeight) const;

    // These settings held to what the export can write, for a new project made from
    // the stored settings: a resolution whose sides are both finite and within
    // 2…kMaxDimension keeps them, each rounded to a whole pixel and an odd one raised
    // by one; any other resolution becomes the default one; a frame rate outside
    // 1…kMaxFps becomes the default. autoAspectRatio is kept. Settings the export
    // writes come back unchanged.
    OutputSettings heldToExport() const;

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
