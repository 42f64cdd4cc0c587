// The kit's determinate progress bar: a rounded track with the done part in the
// accent colour. paintProgressBar draws it into a rectangle of any painter (the
// export card paints it inside its own card); ProgressBar is the same as a widget,
// 6 px high with the 4 px track centred, stretching to its row's width.
#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

struct ProgressBarLook {
    QColor track;             // the whole track's colour
    double cornerRadius = 2;  // of the track; the done part's shrinks to fit its width
    double minimumFill = 0;   // the done part's least width once there is any
};

// Paints the bar over `track` for `value` in 0…1 (clamped); nothing done shows no fill.
void paintProgressBar(QPainter& painter, const QRectF& track, double value, const ProgressBarLook& look);

class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);
    // 0…1, clamped; redraws only on a change.
    void setValue(double value);
    double value() const { return value_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_ = 0;
};
