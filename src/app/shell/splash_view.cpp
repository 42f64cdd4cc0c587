/*
 * Draws the launch splash: a soft accent glow, the rounded app icon and the title, centred as one
 * column. The first show starts three animations together: a fade for the glow and two springs,
 * one for the icon and one for the title. A single-shot timer later starts a repeating pulse that
 * scales the glow. Each animation's value change triggers a repaint, and paintEvent reads the
 * current values through the accessor methods, so geometry and effects always come from the
 * animations' present state.
 */
#include "app/shell/splash_view.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>

#include "app/shell/app_icon.h"
#include "ui/animation.h"
#include "ui/drop_shadow.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace {

constexpr double kIconSize = 120;
constexpr double kIconCornerRadius = 26;
constexpr double kColumnSpacing = 24;
constexpr double kTitleDrop = 8;
const QString kTitle = QStringLiteral("ZUMI");

// Tracking of 8 adds space after each letter; titleRect removes the same 8 to centre the visible
// letters.
QFont titleFont() { return Fonts::tracked(Fonts::rounded(22, Fonts::Weight::Medium), 8); }

}  // namespace

SplashView::SplashView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splashView"));
    glowFade_ = new EaseAnimation(Ease::Curve::EaseOut, 0.8, 0, this);
    glowPulseAnimation_ = new PulseAnimation(0.94, 1.08, 3.5, Ease::Curve::EaseInOut, this);
    iconSpring_ = new SpringAnimation(0.8, 0.68, 0.1, this);
    titleSpring_ = new SpringAnimation(0.7, 0.8, 0.3, this);
    // Each animation repaints the view when its value moves; the pulse is a different type, so it
    // is connected on its own.
    for (ValueAnimation* animation :
         {static_cast<ValueAnimation*>(glowFade_), static_cast<ValueAnimation*>(iconSpring_),
          static_cast<ValueAnimation*>(titleSpring_)})
        connect(animation, &ValueAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(glowPulseAnimation_, &PulseAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void SplashView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // appeared_ makes the entrance play only on the first show.
    if (!appeared_) appear();
}

void SplashView::appear() {
    appeared_ = true;
    glowFade_->animateTo(1);
    iconSpring_->animateTo(1);
    titleSpring_->animateTo(1);
    // The splash is the timer's context: a splash gone before 0.8 s takes it along.
    QTimer::singleShot(kGlowPulseDelayMs, this, [this] {
        glowPulse_ = true;
        glowPulseAnimation_->start();
        update();
    });
}

double SplashView::glowScale() const { return glowPulseAnimation_->value(); }
double SplashView::glowOpacity() const { return std::clamp(glowFade_->value(), 0.0, 1.0); }
// The springs run from 0 to 1; scale goes 0.5 → 1, opacities 0 → 1 (held within 0…1
// while a spring overshoots).
double SplashView::iconScale() const { return Animations::mix(0.5, 1.0, iconSpring_->value()); }
double SplashView::iconOpacity() const { return std::clamp(iconSpring_->value(), 0.0, 1.0); }
double SplashView::titleOpacity() const { return std::clamp(titleSpring_->value(), 0.0, 1.0); }
// The title starts 8 px below its resting place and rises to 0 as the spring reaches 1.
double SplashView::titleOffset() const { return Animations::mix(kTitleDrop, 0.0, titleSpring_->value()); }

QRectF SplashView::iconRect() const {
    const double titleHeight = QFontMetricsF(titleFont()).height();
    // The icon, the spacing and the title line are centred as one column. With a 600 px high view
    // and a 30 px title line, top = (600 − 174) / 2 = 213.
    const double columnHeight = kIconSize + kColumnSpacing + titleHeight;
    const double top = (height() - columnHeight) / 2;
    return QRectF((width() - kIconSize) / 2, top, kIconSize, kIconSize);
}

QRectF SplashView::titleRect() const {
    const QFontMetricsF metrics(titleFont());
    const QRectF icon = iconRect();
    // Tracking adds space after every letter, the last one too: centre the letters alone.
    const double textWidth = metrics.horizontalAdvance(kTitle) - 8;
    // For example, with an 800 px wide view and an advance of 100, the letters take 92 px and x =
    // 354. The rect is widened back to 100 so the trailing space still fits.
    return QRectF((width() - textWidth) / 2, icon.bottom() + kColumnSpacing, textWidth + 8, metrics.height());
}

void SplashView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Theme::background());

    // Glow: accent 12 % → accent 3 % → clear, from 20 to 200 px, scaled about the centre.
    const QPointF centre = QRectF(rect()).center();
    painter.save();
    painter.setOpacity(glowOpacity());
    painter.translate(centre);
    painter.scale(glowScale(), glowScale());
    // The gradient is 12 % up to 20 px (stop 0.1), 3 % at 110 px (stop 0.55) and clear at 200 px.
    // The 400 px square covers the whole circle before scaling.
    QRadialGradient glow(QPointF(0, 0), 200);
    const double inner = 20.0 / 200.0;
    glow.setColorAt(0, Theme::withOpacity(Theme::accent(), 0.12));
    glow.setColorAt(inner, Theme::withOpacity(Theme::accent(), 0.12));
    glow.setColorAt(inner + (1 - inner) / 2, Theme::withOpacity(Theme::accent(), 0.03));
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(QRectF(-200, -200, 400, 400), glow);
    painter.restore();

    // Icon: rounded 26 px, accent shadow, springing up from half size.
    const QRectF iconBox = iconRect();
    painter.save();
    painter.setOpacity(iconOpacity());
    painter.translate(iconBox.center());
    painter.scale(iconScale(), iconScale());
    const QRectF local(-kIconSize / 2, -kIconSize / 2, kIconSize, kIconSize);
    // The shadow is drawn before the clip is set, so it falls outside the rounded icon.
    DropShadow::paint(painter, local, kIconCornerRadius, {Theme::withOpacity(Theme::accent(), 0.2), 24, {0, 8}});
    const qreal ratio = devicePixelRatioF();
    const int pixels = int(kIconSize * ratio * 2);
    // The image is made at twice the device pixels (480 px at ratio 2) and rebuilt only when that
    // size changes, such as on a screen with another pixel ratio.
    if (icon_.width() != pixels) icon_ = appIconImage(pixels);
    QPainterPath clip;
    clip.addRoundedRect(local, kIconCornerRadius, kIconCornerRadius);
    painter.setClipPath(clip);
    painter.drawImage(local, icon_);
    painter.restore();

    // Title: fades in and rises 8 px.
    painter.save();
    painter.setOpacity(titleOpacity());
    painter.setFont(titleFont());
    painter.setPen(Theme::textPrimary());
    // titleOffset moves the rect down while the spring is low, so the title rises as it fades in.
    painter.drawText(titleRect().translated(0, titleOffset()), Qt::AlignLeft | Qt::AlignVCenter, kTitle);
    painter.restore();
}
