// BottomFade: the fade laid over the bottom of a scrolling grid, clear at its top
// and the window background at its bottom, so cards sink out of view instead of
// being cut. Clicks pass through it; its owner places it and keeps it raised.
#pragma once

#include <QWidget>

class BottomFade : public QWidget {
    Q_OBJECT
public:
    explicit BottomFade(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
