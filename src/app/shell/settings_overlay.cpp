/*
 * Implements the overlay that holds the settings panel over the current screen. The constructor
 * builds the panel and a border frame and starts fully transparent. fadeIn shows the overlay and
 * fades it to 1; fadeOutAndDelete fades to 0 and deletes the overlay once the fade ends.
 * resizeEvent keeps the panel and frame centred and clips the panel to a rounded shape. paintEvent
 * draws the dimmed backdrop and the panel's shadow beneath it.
 */
#include "app/shell/settings_overlay.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/core/app_view_model.h"
#include "app/shell/settings_view.h"
#include "ui/animation.h"
#include "ui/drop_shadow.h"
#include "ui/theme.h"

namespace {

const Shadow kPanelShadow{QColor(0, 0, 0, 128), 30, {0, 10}};

QPainterPath roundedPanel(const QRectF& rect) {
    QPainterPath path;
    // The panel's mask and the frame's stroke both use this path, so both follow the same corner
    // radius.
    path.addRoundedRect(rect, SettingsOverlay::kCornerRadius, SettingsOverlay::kCornerRadius);
    return path;
}

// Strokes the panel's rounded outline over its edge (antialiased, hiding the clip's steps).
class PanelFrame : public QWidget {
public:
    // The frame ignores the mouse, so clicks on the border land on the panel beneath it.
    explicit PanelFrame(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF outer(rect());
        // The rect is inset by half a pixel, so the 1 px stroke falls on pixel centres inside the
        // widget instead of half outside it.
        painter.strokePath(roundedPanel(outer.adjusted(0.5, 0.5, -0.5, -0.5)), QPen(Theme::border(), 1));
    }
};

}  // namespace

SettingsOverlay::SettingsOverlay(AppEnvironment env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("settingsOverlay"));
    panel_ = new SettingsView(env_.appViewModel, this);
    panel_->setObjectName(QStringLiteral("settingsPanel"));
    frame_ = new PanelFrame(this);
    fade_ = new EaseAnimation(Ease::Curve::EaseInOut, 0.2, 0, this);
    connect(fade_, &ValueAnimation::valueChanged, this, &SettingsOverlay::applyOpacity);
    connect(fade_, &ValueAnimation::finished, this, [this] {
        if (closing_) deleteLater();
    });
    // Starting at opacity 0 keeps the overlay invisible until fadeIn runs.
    applyOpacity(0);
}

double SettingsOverlay::opacity() const { return fade_->value(); }

void SettingsOverlay::fadeIn() {
    show();
    fade_->animateTo(1);
}

void SettingsOverlay::fadeOutAndDelete() {
    // A second call while closing would restart the fade, so it returns instead.
    if (closing_) return;
    closing_ = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks reach the screen while it fades
    fade_->animateTo(0);
    if (!fade_->isRunning()) deleteLater();  // animations off: gone at once
}

void SettingsOverlay::applyOpacity(double opacity) {
    // The effect costs a repaint of the whole panel per frame; it is only on while fading.
    if (opacity >= 1.0) {
        if (effect_) {
            setGraphicsEffect(nullptr);  // deletes the effect
            effect_ = nullptr;
        }
    } else {
        if (!effect_) {
            effect_ = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect_);
        }
        effect_->setOpacity(opacity);
    }
    update();
}

void SettingsOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Alpha 102 of 255 gives the 40 % black backdrop.
    painter.fillRect(rect(), QColor(0, 0, 0, 102));
    DropShadow::paint(painter, panel_->geometry(), kCornerRadius, kPanelShadow);
}

void SettingsOverlay::mousePressEvent(QMouseEvent* event) {
    // Clicks inside the panel's rectangle but outside its rounded mask reach the overlay; this
    // check keeps them from closing it.
    if (panel_->geometry().contains(event->position().toPoint())) return;
    env_.appViewModel->setShowSettings(false);
}

void SettingsOverlay::resizeEvent(QResizeEvent*) {
    // The panel is centred: with an 800 px wide overlay and the 420 px panel, x = (800 − 420) / 2
    // = 190.
    const QRect panelRect((width() - panel_->width()) / 2, (height() - panel_->height()) / 2, panel_->width(),
                          panel_->height());
    panel_->setGeometry(panelRect);
    frame_->setGeometry(panelRect);
    // The frame is raised so it paints over the panel.
    frame_->raise();
    // The panel is clipped to its rounded shape; the frame smooths the clip's edge.
    panel_->setMask(
        QRegion(roundedPanel(QRectF(0, 0, panelRect.width(), panelRect.height())).toFillPolygon().toPolygon()));
}
