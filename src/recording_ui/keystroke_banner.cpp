/*
 * Paints the keystroke banner: a rounded surface whose outline blends from the theme border to a
 * faint success green as an eased value goes from 0 to 1. Over it sits the keyboard prompt or the
 * confirmation, each drawn at an opacity taken from that value. The only child, the Open Settings
 * button, is kept at the right edge by resizeEvent and faded by applyLook through an opacity
 * effect. setConfirmation sets the target, and applyLook runs at once and on every animation step.
 */
#include "recording_ui/keystroke_banner.h"

#include <QGraphicsOpacityEffect>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "recording/input_monitoring_service.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/theme.h"

KeystrokeBanner::KeystrokeBanner(InputMonitoringService& inputMonitoring, QWidget* parent)
    : QWidget(parent), inputMonitoring_(inputMonitoring) {
    openSettings_ = new PlainButton(tr("Open Settings"), this);
    openSettings_->setFont(Fonts::system(11, Fonts::Weight::Medium));
    openSettings_->setForeground(Theme::accent());
    // applyLook reads this effect back with a static_cast, so it must stay the button's graphics
    // effect.
    openSettings_->setGraphicsEffect(new QGraphicsOpacityEffect(openSettings_));
    connect(openSettings_, &QAbstractButton::clicked, this, [this] { inputMonitoring_.openInputMonitoringSettings(); });
    look_ = new EaseAnimation(Ease::Curve::EaseInOut, 0.3, 0, this);
    connect(look_, &ValueAnimation::valueChanged, this, &KeystrokeBanner::applyLook);
    setMaximumWidth(400);
    // The banner expands up to the 400 px maximum, and its height is fixed at the sizeHint value.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyLook();
}

QSize KeystrokeBanner::sizeHint() const {
    const QFontMetricsF metrics(Fonts::system(11, Fonts::Weight::Medium));
    // 8 px above and below a row at least 16 px tall: a 14.1 px font line gives 8 + 16 + 8 = 32.
    return {400, static_cast<int>(std::ceil(8 + std::max(metrics.height(), 16.0) + 8))};
}

double KeystrokeBanner::confirmationOpacity() const { return look_->value(); }

void KeystrokeBanner::setConfirmation(bool showPermissionGranted) {
    confirmation_ = showPermissionGranted;
    look_->animateTo(confirmation_ ? 1.0 : 0.0);
    applyLook();
}

void KeystrokeBanner::applyLook() {
    // "Open Settings" belongs to the prompt and fades with it.
    const double prompt = 1 - look_->value();
    // The button hides only once the confirmation is the target and the fade has reached it. When
    // the banner turns back to the prompt, the button shows again at once, starting transparent.
    openSettings_->setVisible(!confirmation_ || prompt > 0);
    auto* fade = static_cast<QGraphicsOpacityEffect*>(openSettings_->graphicsEffect());
    fade->setOpacity(prompt);
    // At full opacity the effect is off, so the button paints without the effect once the prompt
    // stands alone.
    fade->setEnabled(prompt < 1);
    update();
}

void KeystrokeBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize hint = openSettings_->sizeHint();
    // Right-aligned 12 px from the edge and centred vertically, at the button's own preferred
    // size.
    openSettings_->setGeometry(width() - 12 - hint.width(), (height() - hint.height()) / 2, hint.width(),
                               hint.height());
}

void KeystrokeBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on pixel centres instead of spreading it over two
    // pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::surface());
    painter.drawRoundedRect(box, 7, 7);
    const double confirmation = look_->value();
    const QColor outline = Animations::mix(Theme::border(), Theme::withOpacity(Theme::success(), 0.3), confirmation);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 7, 7);

    // Symbol and text, 12 px in from the left, 8 px between them; the two
    // contents cross-fade while the banner changes.
    const QRectF symbol(12, (height() - 12) / 2.0, 12, 12);
    if (confirmation > 0) {
        painter.setOpacity(confirmation);
        // The confirmation's text ignores the button, which fades out during this change, and uses
        // the width up to 12 px from the right.
        const QRectF textBox(12 + 12 + 8, 0, width() - 32 - 12, height());
        Icon::paint(painter, symbol, QStringLiteral("checkmark.circle.fill"), Theme::success());
        painter.setFont(Fonts::system(11, Fonts::Weight::Medium));
        painter.setPen(Theme::textPrimary());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, tr("Keystroke capture enabled"));
    }
    if (confirmation < 1) {
        painter.setOpacity(1 - confirmation);
        // The prompt's text stops 8 px before the button and is elided to fit. On a 400 px banner
        // with a 100 px button it gets 400 − 44 − 108 = 248 px.
        const QRectF textBox(12 + 12 + 8, 0, width() - 32 - 12 - (openSettings_->width() + 8), height());
        Icon::paint(painter, symbol, QStringLiteral("keyboard"), Theme::accent());
        painter.setFont(Fonts::system(11));
        painter.setPen(Theme::textSecondary());
        const QString text =
            QFontMetricsF(painter.font())
                .elidedText(tr("Enable Input Monitoring to capture keystrokes"), Qt::ElideRight, textBox.width());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}
