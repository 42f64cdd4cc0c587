/*
 * Keeps the nine palette entries as constexpr component values. Each accessor builds its QColor in
 * a function-local static on its first call and returns a reference to it from then on. Every
 * build bumps an atomic counter that createdCount reads, so callers can see which colours have
 * been made. withOpacity derives translucent variants by scaling alpha.
 */
#include "ui/theme.h"

#include <atomic>

namespace Theme {
namespace {

constexpr std::array<Entry, 9> kPalette{{
    {"background", {0.067, 0.067, 0.075, 1}},
    {"surface", {0.11, 0.11, 0.118, 1}},
    {"surfaceRaised", {0.145, 0.145, 0.155, 1}},
    {"border", {1, 1, 1, 0.06}},
    {"accent", {0.94, 0.71, 0.16, 1}},
    {"textPrimary", {0.91, 0.91, 0.93, 1}},
    {"textSecondary", {0.56, 0.56, 0.58, 1}},
    {"destructive", {1.0, 0.27, 0.23, 1}},
    {"success", {0.19, 0.82, 0.35, 1}},
}};

// Relaxed ordering is used because the counter only tallies builds and guards no other data.
std::atomic<int> created{0};

// The one routine that makes an opaque palette colour from its components.
QColor opaque(const Components& c) {
    created.fetch_add(1, std::memory_order_relaxed);
    // Alpha is always 1 here and the entry's opacity is ignored, so only opaque entries are built
    // this way.
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), 1.0f);
}

}  // namespace

const std::array<Entry, 9>& palette() { return kPalette; }

// Function-local statics: C++ guarantees a one-time, thread-safe initialisation
// on the first read, and no colour is made before it is read.
const QColor& background() {
    static const QColor c = opaque(kPalette[0].components);
    return c;
}
const QColor& surface() {
    static const QColor c = opaque(kPalette[1].components);
    return c;
}
const QColor& surfaceRaised() {
    static const QColor c = opaque(kPalette[2].components);
    return c;
}
const QColor& border() {
    // border takes its colour from Qt::white and its alpha from the entry (0.06), so it is built
    // here instead of through opaque and bumps the counter itself.
    static const QColor c = [] {
        created.fetch_add(1, std::memory_order_relaxed);
        QColor white(Qt::white);
        white.setAlphaF(float(kPalette[3].components.opacity));
        return white;
    }();
    return c;
}
const QColor& accent() {
    static const QColor c = opaque(kPalette[4].components);
    return c;
}
const QColor& textPrimary() {
    static const QColor c = opaque(kPalette[5].components);
    return c;
}
const QColor& textSecondary() {
    static const QColor c = opaque(kPalette[6].components);
    return c;
}
const QColor& destructive() {
    static const QColor c = opaque(kPalette[7].components);
    return c;
}
const QColor& success() {
    static const QColor c = opaque(kPalette[8].components);
    return c;
}

int createdCount() { return created.load(std::memory_order_relaxed); }

QColor withOpacity(const QColor& colour, double opacity) {
    QColor c = colour;
    // Scales the existing alpha rather than replacing it, e.g. border's 0.06 at opacity 0.5
    // becomes 0.03.
    c.setAlphaF(float(colour.alphaF() * opacity));
    return c;
}

}  // namespace Theme
