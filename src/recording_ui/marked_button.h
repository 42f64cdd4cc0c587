// A plain button with a small painted mark (a circle or a rounded square)
// before its text: Record and Stop Recording.
// Made by the recording screen's control bar and in-progress content; main thread.
#pragma once

#include <QColor>

#include "ui/plain_button.h"

class MarkedButton : public PlainButton {
    Q_OBJECT
public:
    enum class Mark { circle, roundedSquare };
    MarkedButton(const QString& text, Mark mark, const QColor& markColour, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& rect, const QColor& colour) override;

private:
    Mark mark_;
    QColor markColour_;
};
