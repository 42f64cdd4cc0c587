// SplashView: what the window shows at launch while the screen-capture probe and the
// start-up wait run: the application icon and name fading in over a pulsing glow.
// No controls; reads no model.
#pragma once

#include <QWidget>

class SplashView : public QWidget {
    Q_OBJECT

public:
    explicit SplashView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
