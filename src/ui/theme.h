// Theme: the nine named colours of the dark interface. Every screen takes its
// colours from here (variants only by extra opacity: Theme::withOpacity). Each
// colour is made on first read from the exact component values and kept.
//   painter.fillRect(r, Theme::surface());
//   painter.setPen(Theme::withOpacity(Theme::accent(), 0.35));
#pragma once

#include <array>
#include <string_view>

#include <QColor>

namespace Theme {

// The stored component values of one palette colour (sRGB, 0…1).
struct Components {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;
    bool operator==(const Components&) const = default;
};

struct Entry {
    std::string_view name;  // "background", "surface", …
    Components components;
};

// The palette in its defined order, with the exact values.
const std::array<Entry, 9>& palette();

const QColor& background();
const QColor& surface();
const QColor& surfaceRaised();
const QColor& border();
const QColor& accent();
const QColor& textPrimary();
const QColor& textSecondary();
const QColor& destructive();
const QColor& success();

// How many palette colours have been made so far (each is made on its first read).
int createdCount();

// A copy of `colour` with its opacity multiplied by `opacity`.
QColor withOpacity(const QColor& colour, double opacity);

}  // namespace Theme
