// SettingsOverlay: the dimmed backdrop and the settings panel laid over the current
// screen while AppViewModel::showSettings is true. A click on the backdrop closes it;
// clicks on the panel stay with the panel. It fades in and out over 0.2 s.
#pragma once

#include <QWidget>

#include "app/core/app_environment.h"

class QVariantAnimation;

class SettingsOverlay : public QWidget {
    Q_OBJECT

public:
    SettingsOverlay(AppEnvironment env, QWidget* parent = nullptr);

    void fadeIn();
    // Fades out, then deletes itself.
    void fadeOutAndDelete();
    bool isClosing() const { return closing_; }
    QWidget* panel() const { return panel_; }
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setOpacity(double opacity);

    AppEnvironment env_;
    QWidget* panel_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    double opacity_ = 0;
    bool closing_ = false;
};
