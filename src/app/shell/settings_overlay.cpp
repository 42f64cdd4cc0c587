#include "app/shell/settings_overlay.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "app/core/app_view_model.h"

SettingsOverlay::SettingsOverlay(AppEnvironment env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("settingsOverlay"));
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("settingsPanel"));
    panel_->setFixedSize(420, 380);
    panel_->setAutoFillBackground(true);
}

void SettingsOverlay::fadeIn() {
    show();
    setOpacity(1);
}

void SettingsOverlay::fadeOutAndDelete() {
    closing_ = true;
    hide();
    deleteLater();
}

void SettingsOverlay::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void SettingsOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.4 * 255 * opacity_)));
}

void SettingsOverlay::mousePressEvent(QMouseEvent* event) {
    if (!panel_->geometry().contains(event->position().toPoint())) env_.appViewModel->setShowSettings(false);
}

void SettingsOverlay::resizeEvent(QResizeEvent*) {
    panel_->move((width() - panel_->width()) / 2, (height() - panel_->height()) / 2);
}
