// SwitchToggle: the on/off switch of section headers and option rows, drawn at
// 0.7 of the standard 38 × 22 switch, centred in a 40 × 22 frame; amber when on.
// setChecked changes the picture only; toggled() comes from the user's click.
//   auto* sw = new SwitchToggle;  sw->setChecked(settings.showCursor);
//   connect(sw, &SwitchToggle::toggled, this, [&](bool on) { settings.showCursor = on; });
#pragma once

#include <QWidget>

class EaseAnimation;

class SwitchToggle : public QWidget {
    Q_OBJECT

public:
    static constexpr double kScale = 0.7;
    static constexpr double kTrackWidth = 38 * kScale;
    static constexpr double kTrackHeight = 22 * kScale;
    static constexpr int kFrameWidth = 40;
    static constexpr int kFrameHeight = 22;

    explicit SwitchToggle(QWidget* parent = nullptr);

    bool isChecked() const { return checked_; }
    // Sets the state without emitting toggled.
    void setChecked(bool checked);

    // The switch's track inside the widget.
    QRectF trackRect() const;

    QSize sizeHint() const override { return {kFrameWidth, kFrameHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The user flipped the switch; `checked` is the new state.
    void toggled(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool checked_ = false;
    bool pressed_ = false;
    EaseAnimation* knob_ = nullptr;  // 0 off … 1 on
};
