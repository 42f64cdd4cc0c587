#include "app/shell/splash_view.h"

#include <QPainter>

SplashView::SplashView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("splashView")); }

void SplashView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.067f, 0.067f, 0.075f));
}
