// WallpaperSwatchView: one wallpaper preset at rest (its base colour under its soft
// blobs) in whatever frame it is given, drawn by the export's own paintWallpaper so
// a swatch shows what the exported background looks like.
#pragma once

#include <QWidget>

#include "model/wallpaper_preset.h"

class WallpaperSwatchView : public QWidget {
    Q_OBJECT

public:
    explicit WallpaperSwatchView(WallpaperPreset preset, QWidget* parent = nullptr);

    WallpaperPreset preset() const { return preset_; }
    void setPreset(WallpaperPreset preset);

    // Draws `preset` at rest into `area` (also used by the swatch grids).
    static void paint(QPainter& painter, const QRectF& area, WallpaperPreset preset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WallpaperPreset preset_;
};
