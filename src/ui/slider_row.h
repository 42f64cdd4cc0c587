// SliderRow: a caption and the value's text on one line, the slider under it
// (6 px apart): the settings panels' slider pattern. The text is a printf-style
// format of the value times a display factor, kept in step with the slider.
//   auto* row = new SliderRow(tr("Background Size"), "%.0f%%", 0.0, 0.3, 0.01);
//   row->setDisplayFactor(100);  row->setValue(appearance.padding);
//   connect(row, &SliderRow::valueChanged, …);   // user moves only
#pragma once

#include <QByteArray>
#include <QWidget>

class QLabel;
class SteppedSlider;

class SliderRow : public QWidget {
    Q_OBJECT

public:
    SliderRow(const QString& caption, const char* format, double low, double high, double step,
              QWidget* parent = nullptr);

    void setValue(double value);  // no signal, no clamping
    double value() const;
    void setDisplayFactor(double factor);
    // The value text for `value` with this row's format and factor.
    QString textFor(double value) const;
    QString valueText() const;

    SteppedSlider* slider() const { return slider_; }
    QLabel* captionLabel() const { return caption_; }
    QLabel* valueLabel() const { return valueText_; }

signals:
    void valueChanged(double value);

private:
    void refreshText();

    QByteArray format_;
    double factor_ = 1;
    QLabel* caption_;
    QLabel* valueText_;
    SteppedSlider* slider_;
};
