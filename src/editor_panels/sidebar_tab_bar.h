// SidebarTabBar: the row of the inspector's three tab buttons on a dark rounded
// well. The selected tab's amber highlight slides with the tab spring (0.25 s,
// 0.9); a 5-px amber dot on the Zoom icon says a keyframe is selected while its
// editor is hidden. It shows what the sidebar tells it and reports taps only.
#pragma once

#include <QWidget>

#include "editor_panels/sidebar_tab.h"

class HoverCursorAreas;
class SpringAnimation;

class SidebarTabBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 65;

    explicit SidebarTabBar(SidebarTab selected, QWidget* parent = nullptr);

    SidebarTab selectedTab() const { return selected_; }
    // Moves the highlight (with the spring); no signal.
    void setSelectedTab(SidebarTab tab);
    bool showsBadge() const { return badge_; }
    void setShowsBadge(bool shown);

    // The button of `tab` in widget coordinates.
    QRectF buttonRect(SidebarTab tab) const;
    // Where the highlight is drawn now (follows the spring).
    QRectF highlightRect() const;
    // The badge dot's rectangle (also when hidden).
    QRectF badgeRect() const;

    QSize sizeHint() const override { return {300, kHeight}; }
    QSize minimumSizeHint() const override { return {120, kHeight}; }

signals:
    // The user tapped the button of `tab` (also the selected one).
    void tabClicked(SidebarTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF wellRect() const;
    QRectF iconRect(SidebarTab tab) const;
    int buttonAt(const QPointF& position) const;
    void updateCursorAreas();

    SidebarTab selected_;
    bool badge_ = false;
    int pressed_ = -1;
    SpringAnimation* highlight_ = nullptr;  // the highlight's position in buttons
    HoverCursorAreas* cursorAreas_ = nullptr;
};
