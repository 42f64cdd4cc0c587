// CutMarkingButton: the transport bar's scissors button. Idle it is the bare
// symbol in a 28 px square; while a cut is being marked it turns red on a red
// tint, widens by 8 px each side and shows "End Cut". Compact (where the bar has
// no room for the text) the marking look keeps its colours and the symbol alone,
// as narrow as the idle look. The change between the looks eases in and out over
// 0.15 s (colours, width and the text's fade). Owned by the transport bar; main
// thread.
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
    // Drops the marking look's text (the button is then as narrow as it gets).
    void setCompact(bool compact);
    // The marking look's text: "End Cut".
    static QString markingText();

    QSize sizeHint() const override;
    // The size hint at the look `look` (0…1) with the text (false) or without
    // (true), whichever the button shows now.
    QSize sizeHintAt(double look, bool compact) const;

signals:
    // The look moved (the bar re-places its groups as the width changes).
    void lookChanged();

protected:
    void paintLabel(QPainter& painter, const QRectF& rect, const QColor& colour) override;

private:
    void applyLook();
    // The text shows with the marking look, and while that look fades out, unless
    // compact.
    void showText();

    bool marking_ = false;
    bool compact_ = false;
    EaseAnimation* look_;
};
