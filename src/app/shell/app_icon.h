// The application's own icon (resources/ostraval.svg, built into the program): the
// window's icon and the splash's picture.
#pragma once

#include <QIcon>
#include <QImage>

QIcon appIcon();
// The icon drawn at a size in device pixels.
QImage appIconImage(int sizePx);
