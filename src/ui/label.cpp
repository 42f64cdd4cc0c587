/*
 * Creates kit labels and recolours widgets by editing their palette; `makeCentredLabel` builds on
 * `makeLabel`, which goes through `setTextColour`.
 */
#include "ui/label.h"

#include <QLabel>

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    setTextColour(label, colour);
    return label;
}

QLabel* makeCentredLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    QLabel* label = makeLabel(text, font, colour, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette pal = widget->palette();
    // Sets both text roles in all three colour groups, so the colour stays the same while the
    // window is inactive or the widget is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::WindowText, colour);
        pal.setColor(group, QPalette::Text, colour);
    }
    widget->setPalette(pal);
}
