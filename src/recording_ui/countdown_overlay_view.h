// CountdownOverlayView: the face of the start countdown, drawn over the area that
// is about to be recorded: the seconds left in large thin digits and "Get
// ready...", on a dim veil over the whole area where a compositing manager can
// blend it, else on a small dark rounded panel (a shaped, opaque window) so that
// the area stays visible. A frameless top-level window that takes no input and
// never activates, so clicks reach the windows beneath. Made by factory() for the
// recording controller's environment and owned by CountdownOverlayService; main
// thread only.
#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include "recording/countdown_overlay_window.h"

class CountdownOverlayView : public QWidget, public CountdownOverlayWindow {
    Q_OBJECT
public:
    explicit CountdownOverlayView(int value = 5, CountdownOverlayStyle style = CountdownOverlayStyle::veil);
    // Makes this view for each countdown of the recording controller.
    static CountdownOverlayWindowFactory factory();
    // Once the countdown's window has closed: returns when the X server has taken
    // it off the screen and this process's visible windows, the ones it covered
    // among them, are drawn again as they now are. The server leaves what a
    // closed window covered as it was until the window beneath repaints, and
    // without this a capture started at once grabs the countdown still on the
    // screen.
    static void settleScreen();

    CountdownOverlayStyle style() const { return style_; }
    // "Get ready...", in the current language.
    static QString captionText();
    // The panel style's size: the number and the caption with a margin around them.
    static QSize panelSize();
    // Where the window goes over `area`: the whole area for the veil, the panel
    // centred on it otherwise.
    static QRect placement(CountdownOverlayStyle style, const QRect& area);

    int value() const { return value_; }
    // Shows another number; the old one fades out and the new one in over 0.3 s.
    void setValue(int value);
    // Turns the number's fade off (tests grab the final state at once).
    void setAnimated(bool animated) { animated_ = animated; }

    // CountdownOverlayWindow
    void placeOver(const QRect& area) override;
    void showOverlay() override { show(); }
    void closeOverlay() override { close(); }
    void showValue(int value) override { setValue(value); }

protected:
    void paintEvent(QPaintEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CountdownOverlayStyle style_;
    int value_;
    int previousValue_;
    bool animated_ = true;
    QVariantAnimation transition_;
};
