// CountdownOverlayView: the face of the start countdown, drawn over the area that
// is about to be recorded: a dim veil, the seconds left in large thin digits and
// "Get ready...". A frameless, translucent top-level window that takes no input
// and never activates, so clicks reach the windows beneath. Owned by
// CountdownOverlayService; main thread only.
#pragma once

#include <QVariantAnimation>
#include <QWidget>

class CountdownOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit CountdownOverlayView(int value = 5);

    int value() const { return value_; }
    // Shows another number; the old one fades out and the new one in over 0.3 s.
    void setValue(int value);
    // Turns the number's fade off (tests grab the final state at once).
    void setAnimated(bool animated) { animated_ = animated; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int value_;
    int previousValue_;
    bool animated_ = true;
    QVariantAnimation transition_;
};
