// CutMarkingButton: the transport bar's scissors button. Idle it is the bare
// symbol in a 28 px square; while a cut is being marked it turns red on a red
// tint, widens by 8 px each side and shows "End Cut". The change between the two
// looks eases in and out over 0.15 s (colours, width and the text's fade).
// Owned by the transport bar; main thread.
#pragma once

#include "ui/plain_button.h"

class EaseAnimation;

class CutMarkingButton : public PlainButton {
    Q_OBJECT
public:
    explicit CutMarkingButton(QWidget* parent = nullptr);

    void setMarking(bool marking);
    bool isMarking() const { return marking_; }
    // 0 the idle look … 1 the marking look.
    double markingLook() const;

    QSize sizeHint() const override;

signals:
    // The look moved (the bar re-places its groups as the width changes).
    void lookChanged();

protected:
    void paintLabel(QPainter& painter, const QRectF& rect, const QColor& colour) override;

private:
    void applyLook();

    bool marking_ = false;
    EaseAnimation* look_;
};
