/*
 * Holds each preset's fixed palette in a function-local static table indexed by the enum value,
 * and computes how the blobs drift and breathe over time.
 */
#include "model/wallpaper_preset.h"

#include <cmath>

const WallpaperPreset::Palette& WallpaperPreset::palette() const {
    // The entries follow the order of WallpaperPreset::Value, so a new preset needs its palette at
    // the same position.
    static const Palette palettes[] = {
        // aurora
        {{0.02, 0.05, 0.15, 1},
         {{0.2, 0.3, 0.6, {0.1, 0.8, 0.6, 0.7}},
          {0.8, 0.7, 0.5, {0.3, 0.2, 0.9, 0.7}},
          {0.5, 0.5, 0.4, {0, 0.5, 0.8, 0.6}}}},
        // sunset
        {{0.15, 0.02, 0.08, 1},
         {{0.3, 0.2, 0.55, {0.95, 0.3, 0.15, 0.7}},
          {0.7, 0.6, 0.5, {0.9, 0.55, 0.1, 0.6}},
          {0.5, 0.8, 0.45, {0.6, 0.1, 0.3, 0.5}}}},
        // ocean
        {{0.01, 0.05, 0.12, 1},
         {{0.25, 0.4, 0.55, {0, 0.4, 0.7, 0.7}},
          {0.75, 0.3, 0.5, {0, 0.6, 0.55, 0.6}},
          {0.5, 0.75, 0.45, {0.05, 0.25, 0.5, 0.5}}}},
        // lavender
        {{0.08, 0.03, 0.15, 1},
         {{0.3, 0.3, 0.55, {0.5, 0.2, 0.8, 0.7}},
          {0.7, 0.5, 0.5, {0.7, 0.3, 0.9, 0.6}},
          {0.4, 0.7, 0.4, {0.3, 0.15, 0.6, 0.5}}}},
        // ember
        {{0.1, 0.03, 0.02, 1},
         {{0.3, 0.4, 0.55, {0.85, 0.2, 0.05, 0.7}},
          {0.7, 0.3, 0.5, {0.95, 0.5, 0, 0.6}},
          {0.5, 0.7, 0.4, {0.7, 0.1, 0.1, 0.5}}}},
        // forest
        {{0.02, 0.08, 0.04, 1},
         {{0.25, 0.35, 0.55, {0.1, 0.5, 0.2, 0.7}},
          {0.7, 0.5, 0.5, {0.05, 0.4, 0.3, 0.6}},
          {0.5, 0.75, 0.4, {0.2, 0.6, 0.15, 0.5}}}},
    };
    return palettes[value];
}

std::vector<WallpaperPreset::Blob> WallpaperPreset::animatedBlobs(const std::vector<Blob>& blobs, double t) {
    constexpr double pi = 3.141592653589793;
    // The phase makes one full turn every 20 seconds. The size term runs at 0.7 of that speed, a
    // cycle of about 28.6 seconds.
    const double phase = t * 2 * pi / 20;
    std::vector<Blob> moved;
    moved.reserve(blobs.size());
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        // Each blob lags the one before by a third of a turn, so the blobs never move in step. At
        // t = 5 (phase π/2), blob 0 moves 0.05 right, not at all vertically, and its radius grows
        // by about 7%. Radii always stay within 0.92 to 1.08 of their stored size.
        const double offset = 2 * static_cast<double>(i) * pi / 3;
        Blob b = blobs[i];
        b.cx += 0.05 * std::sin(phase + offset);
        b.cy += 0.05 * std::cos(phase + 1.3 * offset);
        b.radiusFraction *= 1 + 0.08 * std::sin(0.7 * phase + offset);
        moved.push_back(b);
    }
    return moved;
}
