/*
 * Draws one wallpaper preset filling the widget through the static paint(), which hands the
 * preset's palette to paintWallpaper; setPreset schedules a repaint only when the preset differs.
 */
#include "editor_panels/wallpaper_swatch_view.h"

#include <QPainter>

#include "export/background_painting.h"

WallpaperSwatchView::WallpaperSwatchView(WallpaperPreset preset, QWidget* parent) : QWidget(parent), preset_(preset) {}

void WallpaperSwatchView::setPreset(WallpaperPreset preset) {
    if (preset == preset_) return;
    preset_ = preset;
    update();
}

void WallpaperSwatchView::paint(QPainter& painter, const QRectF& area, WallpaperPreset preset) {
    const WallpaperPreset::Palette& palette = preset.palette();
    paintWallpaper(painter, area, palette.base, palette.blobs);
}

void WallpaperSwatchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Antialiasing is set here only, so other callers of paint() choose their own render hints.
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), preset_);
}
