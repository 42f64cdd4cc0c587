// Label helpers: a QLabel in a kit font and colour, and recolouring an existing
// one, so screens never touch palettes by hand.
//   auto* caption = makeLabel(tr("Resolution"), Fonts::system(11, Fonts::Weight::Semibold),
//                             Theme::textSecondary(), this);
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
// The same, its text centred in the label.
QLabel* makeCentredLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
// Sets the text colour of a label (or any widget drawing with WindowText/Text).
void setTextColour(QWidget* widget, const QColor& colour);
