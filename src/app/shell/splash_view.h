// SplashView: what the window shows at launch while the screen-capture probe and the
// start-up wait run: the application icon springs up and the short name fades in over
// a radial glow, which starts to pulse 0.8 s after the splash appears. No controls;
// reads no model.
#pragma once

#include <QImage>
#include <QWidget>

class EaseAnimation;
class PulseAnimation;
class SpringAnimation;

class SplashView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kGlowPulseDelayMs = 800;

    explicit SplashView(QWidget* parent = nullptr);

    bool appeared() const { return appeared_; }
    bool glowPulse() const { return glowPulse_; }
    // What is drawn now: the glow's scale and opacity, the icon's scale and opacity,
    // the title's opacity and downward offset.
    double glowScale() const;
    double glowOpacity() const;
    double iconScale() const;
    double iconOpacity() const;
    double titleOpacity() const;
    double titleOffset() const;

    // The centre column's pieces, in the widget's coordinates.
    QRectF iconRect() const;
    QRectF titleRect() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void appear();

    bool appeared_ = false;
    bool glowPulse_ = false;
    EaseAnimation* glowFade_;
    PulseAnimation* glowPulseAnimation_;
    SpringAnimation* iconSpring_;
    SpringAnimation* titleSpring_;
    QImage icon_;
};
