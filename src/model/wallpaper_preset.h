// The six built-in wallpapers of the wallpaper background: each an opaque base colour
// under three soft colour blobs, and the rule that moves the blobs over time. The
// palettes are fixed tables shared read-only; settings store a wallpaper by its string.
#pragma once

#include <vector>

#include "model/codable_color.h"
#include "model/json_coding.h"

struct WallpaperPreset {
    enum Value { aurora, sunset, ocean, lavender, ember, forest };

    // One soft round patch of colour, fading to transparency at its radius.
    struct Blob {
        double cx = 0;              // centre, fraction of the drawn area's width
        double cy = 0;              // centre, fraction of the drawn area's height
        double radiusFraction = 0;  // fraction of the larger side of the drawn area
        CodableColor color;
        bool operator==(const Blob&) const = default;
    };

    struct Palette {
        CodableColor base;        // opaque fill under the blobs
        std::vector<Blob> blobs;  // drawn in list order over the base
        bool operator==(const Palette&) const = default;
    };

    Value value = aurora;

    constexpr WallpaperPreset() = default;
    constexpr WallpaperPreset(Value v) : value(v) {}
    constexpr operator Value() const { return value; }

    // This preset's fixed palette.
    const Palette& palette() const;
    // The blobs as they stand at time t seconds: each drifts on a 20-second cycle and
    // breathes in size; colours never change. Pure.
    static std::vector<Blob> animatedBlobs(const std::vector<Blob>& blobs, double t);
};

inline constexpr EnumTable<WallpaperPreset::Value, 6> kWallpaperPresets{{
    {WallpaperPreset::aurora, "aurora"},
    {WallpaperPreset::sunset, "sunset"},
    {WallpaperPreset::ocean, "ocean"},
    {WallpaperPreset::lavender, "lavender"},
    {WallpaperPreset::ember, "ember"},
    {WallpaperPreset::forest, "forest"},
}};
inline std::string_view storedString(WallpaperPreset v) { return enumString(v.value, kWallpaperPresets); }
