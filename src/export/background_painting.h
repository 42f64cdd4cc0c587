// Drawing of the static backgrounds: the linear gradient of a gradient preset and
// the soft colour blobs of a wallpaper, into any painter and area. The export's
// BackgroundRenderer and the editor's background preview both draw with these.
// Areas are QPainter rectangles (y down); a blob's cy is measured from the area's
// bottom edge, as in the exported frame.
#pragma once

#include <vector>

#include <QColor>
#include <QPainter>
#include <QRectF>

#include "model/codable_color.h"
#include "model/gradient_preset.h"
#include "model/wallpaper_preset.h"

// A stored colour as a QColor, components clamped to 0…1.
QColor toQColor(const CodableColor& color);
// The same colour, opaque.
QColor toOpaqueQColor(const CodableColor& color);

// The preset's gradient over `area`: along its angle through the area's centre,
// reaching half the larger side each way, constant beyond its ends.
void paintGradient(QPainter& painter, const QRectF& area, const GradientPreset& preset);

// The wallpaper: the opaque base colour, then each blob in order as a radial
// gradient from its colour at the centre to transparent at its radius.
void paintWallpaper(QPainter& painter, const QRectF& area, const CodableColor& base,
                    const std::vector<WallpaperPreset::Blob>& blobs);
