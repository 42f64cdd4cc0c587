/*
 * Implements the output-size rules and the JSON form of OutputSettings. One field table lists the
 * stored members and their checks, and it serves toJson, outputSettingsFromJson and checkedFps
 * alike. outputWidth derives the width, and exportSize checks that width together with the height.
 * heldToExport pulls stored settings back into what exportSize accepts.
 */
#include "model/output_settings.h"

#include <algorithm>
#include <cmath>

#include "model/field_table.h"

using O = OutputSettings;

// Gives fps its bounds of 1…kMaxFps and lets autoAspectRatio be absent.
static constexpr auto kOutputSettingsFields =
    fieldTable(field("resolution", &O::resolution), field("fps", &O::fps).within(1, O::kMaxFps),
               field("autoAspectRatio", &O::autoAspectRatio).optional());

double OutputSettings::outputWidth(double sourceWidth, double sourceHeight) const {
    if (!autoAspectRatio) return resolution.width;
    // Written so that a source side that is not a number also selects the stored width.
    if (!(sourceWidth > 0) || !(sourceHeight > 0)) return resolution.width;
    // For example, a 1366×768 source at height 720 gives 1366 / 768 × 720 = 1280.625, which rounds
    // to 1281 and is then raised to 1282.
    double width = std::round(sourceWidth / sourceHeight * resolution.height);  // halves away from zero
    if (std::fmod(width, 2.0) != 0) width += 1;
    return width;
}

int OutputSettings::checkedFps() const { return static_cast<int>(checkedField<kOutputSettingsFields, &O::fps>(*this)); }

std::optional<Size> OutputSettings::exportSize(double sourceWidth, double sourceHeight) const {
    const auto exportedSide = [](double side) -> std::optional<double> {
        // Written so that a side that is not a number is refused too.
        if (!(side >= 2 && side <= kMaxDimension)) return std::nullopt;
        // The side is cut, not rounded, before the parity check: 1282.7 becomes 1282 and passes,
        // while 1281.9 becomes 1281 and is refused.
        const double whole = std::trunc(side);
        if (std::fmod(whole, 2.0) != 0) return std::nullopt;
        return whole;
    };
    const std::optional<double> width = exportedSide(outputWidth(sourceWidth, sourceHeight));
    const std::optional<double> height = exportedSide(resolution.height);
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

OutputSettings OutputSettings::heldToExport() const {
    const OutputSettings defaults;
    OutputSettings held = *this;
    const auto withinBounds = [](double side) { return side >= 2 && side <= kMaxDimension; };
    // If either side is out of bounds, both sides take the default. In bounds, 1279.6 × 719
    // becomes 1280 × 720.
    if (withinBounds(resolution.width) && withinBounds(resolution.height)) {
        const auto even = [](double side) {
            const double whole = std::round(side);
            return std::fmod(whole, 2.0) != 0 ? whole + 1 : whole;
        };
        held.resolution = {even(resolution.width), even(resolution.height)};
    } else {
        held.resolution = defaults.resolution;
    }
    // A frame rate outside 1…kMaxFps goes back to the default.
    if (fps < 1 || fps > kMaxFps) held.fps = defaults.fps;
    return held;
}

Json toJson(const OutputSettings& settings) { return kOutputSettingsFields.write(settings); }

OutputSettings outputSettingsFromJson(const Json& json) { return kOutputSettingsFields.read(json); }
