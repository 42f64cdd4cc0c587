// The eight built-in gradients of the gradient background. A fixed table, built once
// and shared read-only by every thread; settings refer to a gradient by its position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/codable_color.h"

struct GradientPreset {
    std::string id;                    // unique in the list; the preset's identity in lists
    std::vector<CodableColor> colors;  // first to last stop
    double angle = 0;                  // direction in degrees

    // The fixed list: midnight, sunset, ocean, berry, moss, peach, steel, candy.
    static const std::vector<GradientPreset>& presets();
    // The preset at index clamped into the list (below 0 the first, past the end the last).
    static std::size_t clampedIndex(std::int64_t index);
    static const GradientPreset& forIndex(std::int64_t index);

    bool operator==(const GradientPreset&) const = default;
};
