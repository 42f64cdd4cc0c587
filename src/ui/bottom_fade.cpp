/*
 * Paints a vertical gradient from transparent window background at the top to opaque background at
 * the bottom, and lets mouse events pass to widgets beneath.
 */
#include "ui/bottom_fade.h"

#include <QLinearGradient>
#include <QPainter>

#include "ui/theme.h"

BottomFade::BottomFade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void BottomFade::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Theme::withOpacity(Theme::background(), 0));
    gradient.setColorAt(1, Theme::background());
    painter.fillRect(rect(), gradient);
}
