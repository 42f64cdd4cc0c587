#include "model/output_settings.h"

#include <algorithm>
#include <cmath>

#include "model/field_table.h"

using O = OutputSettings;

static constexpr auto kOutputSettingsFields =
    fieldTable(field("resolution", &O::resolution), field("fps", &O::fps).within(1, O::kMaxFps),
               field("autoAspectRatio", &O::autoAspectRatio).optional());

double OutputSettings::outputWidth(double sourceWidth, double sourceHeight) const {
    if (!autoAspectRatio) return resolution.width;
    // Written so that a source side that is not a number also selects the stored width.
    if (!(sourceWidth > 0) || !(sourceHeight > 0)) return resolution.width;
    double width = std::round(sourceWidth / sourceHeight * resolution.height);  // halves away from zero
    if (std::fmod(width, 2.0) != 0) width += 1;
    return width;
}

int OutputSettings::checkedFps() const { return static_cast<int>(checkedField<kOutputSettingsFields, &O::fps>(*this)); }

// A whole even number of pixels in 2…kMaxDimension.
static double checkedDimension(double value, double fallback) {
    if (std::isnan(value)) value = fallback;
    value = std::round(std::clamp(value, 2.0, OutputSettings::kMaxDimension));
    if (std::fmod(value, 2.0) != 0) value += 1;
    return value;
}

Size OutputSettings::checkedOutputSize(double sourceWidth, double sourceHeight) const {
    const OutputSettings defaults;
    return {checkedDimension(outputWidth(sourceWidth, sourceHeight), defaults.resolution.width),
            checkedDimension(resolution.height, defaults.resolution.height)};
}

Json toJson(const OutputSettings& settings) { return kOutputSettingsFields.write(settings); }

OutputSettings outputSettingsFromJson(const Json& json) { return kOutputSettingsFields.read(json); }
