/*
 * Builds a captioned slider row: the caption and the value text share the top line, and a
 * SteppedSlider sits beneath. When the user moves the slider, its valueChanged refreshes the text
 * and is re-emitted. setValue and setDisplayFactor refresh the text themselves, because the
 * slider's own setValue emits nothing.
 */
#include "ui/slider_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/stepped_slider.h"
#include "ui/theme.h"

SliderRow::SliderRow(const QString& caption, const char* format, double low, double high, double step, QWidget* parent)
    : QWidget(parent), format_(format) {
    caption_ = makeLabel(caption, Fonts::system(11, Fonts::Weight::Semibold), Theme::textSecondary(), this);
    valueText_ = makeLabel(QString(), Fonts::monospaced(11, Fonts::Weight::Medium), Theme::textPrimary(), this);
    slider_ = new SteppedSlider(low, high, step, this);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    top->addWidget(caption_);
    top->addStretch(1);
    top->addWidget(valueText_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(top);
    column->addWidget(slider_);

    connect(slider_, &SteppedSlider::valueChanged, this, [this](double v) {
        refreshText();
        emit valueChanged(v);
    });
    refreshText();
}

void SliderRow::setValue(double value) {
    slider_->setValue(value);
    refreshText();
}

double SliderRow::value() const { return slider_->value(); }

void SliderRow::setDisplayFactor(double factor) {
    factor_ = factor;
    refreshText();
}

// format_ receives the scaled value as its only argument, so it must hold exactly one conversion
// for a double; e.g. "%.0f%%" with value 0.12 and factor 100 gives "12%".
QString SliderRow::textFor(double value) const { return QString::asprintf(format_.constData(), value * factor_); }

QString SliderRow::valueText() const { return valueText_->text(); }

// Shows the slider's stored value, which setValue may leave unstepped and out of range.
void SliderRow::refreshText() { valueText_->setText(textFor(slider_->value())); }
