#include "editor_panels/color_well.h"

#include <algorithm>
#include <cmath>

#include <QColorDialog>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "export/background_painting.h"
#include "ui/cursor_modifier.h"
#include "ui/theme.h"

ColorWell::ColorWell(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, kHeight);
    CursorModifier::apply(this, CursorModifier::pointingHand);
}

ColorWell::~ColorWell() {
    // The dialog is our child and goes with us; cut it off first so a pick it
    // reports while closing reaches nobody.
    if (dialog_) dialog_->disconnect(this);
}

void ColorWell::setColor(const CodableColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

std::optional<CodableColor> ColorWell::storedColor(const QColor& picked) {
    if (!picked.isValid()) return std::nullopt;
    // Whatever model the dialog used (HSV, CMYK, HSL, extended range), store sRGB.
    const QColor rgb = picked.toExtendedRgb();
    auto unit = [](float v) { return std::isfinite(v) ? std::clamp(double(v), 0.0, 1.0) : 0.0; };
    return CodableColor{unit(rgb.redF()), unit(rgb.greenF()), unit(rgb.blueF()), 1};
}

void ColorWell::openDialog() {
    if (!dialog_) {
        dialog_ = new QColorDialog(this);
        dialog_->setOptions(QColorDialog::NoButtons);
        dialog_->setWindowTitle(tr("Color"));
        connect(dialog_, &QColorDialog::currentColorChanged, this, [this](const QColor& picked) {
            if (auto stored = storedColor(picked)) {
                setColor(*stored);
                emit colorPicked(*stored);
            }
        });
    }
    {
        // Showing the stored colour is not a pick.
        const QSignalBlocker quiet(dialog_);
        dialog_->setCurrentColor(toOpaqueQColor(color_));
    }
    dialog_->show();
    dialog_->raise();
}

void ColorWell::closeDialog() {
    if (!dialog_) return;
    QColorDialog* dialog = dialog_;
    dialog_ = nullptr;
    dialog->disconnect(this);
    dialog->close();
    dialog->deleteLater();
}

void ColorWell::hideEvent(QHideEvent* event) {
    // A hidden or minimised window keeps its dialog; only our own hiding closes it.
    if (!event->spontaneous()) closeDialog();
    QWidget::hideEvent(event);
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 4, 4);
    p.fillPath(shape, toOpaqueQColor(color_));
    p.strokePath(shape, QPen(Theme::border(), 1));
}

void ColorWell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openDialog();
    QWidget::mouseReleaseEvent(event);
}
