/*
 * Draws the built-in SVG icon into square, transparent images and gathers several sizes of them
 * into the window icon.
 */
#include "app/shell/app_icon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {
const QString kIconResource = QStringLiteral(":/ostraval/ostraval.svg");
}

QIcon appIcon() {
    QIcon icon;
    // Each size is drawn from the vector, not scaled down from a single bitmap.
    for (int size : {16, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(appIconImage(size)));
    return icon;
}

QImage appIconImage(int sizePx) {
    QImage image(sizePx, sizePx, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(kIconResource);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, sizePx, sizePx));
    return image;
}
