// Icon: the symbols the screens name ("mic.slash.fill", "gearshape", …), drawn
// from the kit's embedded icon table, tinted with one colour and cached.
//   Icon::paint(painter, QRectF(8, 8, 14, 14), "gearshape", Theme::textSecondary());
//   button->setIcon(Icon::icon("trash", Theme::destructive()));
// An unknown name draws nothing (and is reported once on the log).
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;

namespace Icon {

// Whether the table has `name`.
bool has(const QString& name);
// Every symbol name of the table, in table order.
QStringList names();
// The bootstrap-icons file drawn for `name` ("" when unknown).
QString fileFor(const QString& name);
// The icon set's copyright and licence text.
QString licenceText();

// The stroke weight a symbol is drawn with. The icon set has one weight; semibold
// grows every edge outwards by 1/56 of the icon's side (a third more stroke).
enum class Weight { regular, semibold };

// Draws `name` tinted with `colour`, fitted and centred in `rect` (the icon's box
// in device-independent pixels), sharp at the painter's device pixel ratio.
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour,
           Weight weight = Weight::regular);

// The tinted symbol as a pixmap of `size` device-independent pixels at
// `devicePixelRatio`; a null pixmap for an unknown name.
QPixmap pixmap(const QString& name, QSize size, const QColor& colour, qreal devicePixelRatio = 1.0,
               Weight weight = Weight::regular);

// A QIcon of the tinted symbol (for buttons, menus, the tray, the window).
QIcon icon(const QString& name, const QColor& colour);

}  // namespace Icon
