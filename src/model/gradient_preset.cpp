/*
 * Holds a fixed list of gradient presets, built once in a function-local static, with lookups that
 * clamp any index into the list.
 */
#include "model/gradient_preset.h"

const std::vector<GradientPreset>& GradientPreset::presets() {
    static const std::vector<GradientPreset> list{
        {"midnight", {{0.05, 0.05, 0.2, 1}, {0.15, 0, 0.35, 1}}, 135},
        {"sunset", {{0.95, 0.3, 0.2, 1}, {0.95, 0.6, 0.1, 1}}, 45},
        {"ocean", {{0, 0.3, 0.6, 1}, {0, 0.6, 0.5, 1}}, 160},
        {"berry", {{0.6, 0.1, 0.4, 1}, {0.2, 0.1, 0.5, 1}}, 120},
        {"moss", {{0.1, 0.35, 0.15, 1}, {0.2, 0.5, 0.3, 1}}, 90},
        {"peach", {{0.95, 0.6, 0.5, 1}, {0.95, 0.8, 0.6, 1}}, 45},
        {"steel", {{0.15, 0.18, 0.22, 1}, {0.3, 0.33, 0.38, 1}}, 135},
        {"candy", {{0.9, 0.2, 0.5, 1}, {0.4, 0.2, 0.9, 1}}, 60},
    };
    return list;
}

std::size_t GradientPreset::clampedIndex(std::int64_t index) {
    const auto last = static_cast<std::int64_t>(presets().size()) - 1;
    // Any stored index still picks a preset: with eight presets, -3 gives 0 and 20 gives 7.
    if (index < 0) return 0;
    if (index > last) return static_cast<std::size_t>(last);
    return static_cast<std::size_t>(index);
}

const GradientPreset& GradientPreset::forIndex(std::int64_t index) { return presets()[clampedIndex(index)]; }
