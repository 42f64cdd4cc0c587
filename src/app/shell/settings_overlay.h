// SettingsOverlay: the dimmed backdrop (black at 40 %) and the settings panel, rounded
// 10 px with a border and a shadow, laid over the current screen while
// AppViewModel::showSettings is true. A click on the backdrop closes it; clicks on the
// panel stay with the panel. It fades in and out over 0.2 s.
#pragma once

#include <QWidget>

#include "app/core/app_environment.h"

class EaseAnimation;
class QGraphicsOpacityEffect;
class SettingsView;

class SettingsOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr double kCornerRadius = 10;

    explicit SettingsOverlay(AppEnvironment env, QWidget* parent = nullptr);

    void fadeIn();
    // Fades out, then deletes itself.
    void fadeOutAndDelete();
    bool isClosing() const { return closing_; }
    SettingsView* panel() const { return panel_; }
    double opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyOpacity(double opacity);

    AppEnvironment env_;
    SettingsView* panel_ = nullptr;
    QWidget* frame_ = nullptr;  // the border stroked over the panel's edge
    EaseAnimation* fade_ = nullptr;
    QGraphicsOpacityEffect* effect_ = nullptr;
    bool closing_ = false;
};
