// SidebarTabBar: the row of the inspector's three tab buttons on a dark rounded
// well. Each button moves between its plain and its selected look (amber wash,
// amber icon and title, semibold icon) on its own tab spring (0.25 s, 0.9), so the
// old tab fades out while the new one fades in; a 5-px amber dot on the Zoom icon
// says a keyframe is selected while its editor is hidden. It shows what the
// sidebar tells it and reports taps only.
#pragma once

#include <QWidget>
#include <array>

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
    // How far the button of `tab` has taken its selected look now: 0 plain, 1
    // selected (follows the button's spring).
    double selection(SidebarTab tab) const;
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
    std::array<SpringAnimation*, kSidebarTabs.size()> selection_{};  // per button, 0…1
    HoverCursorAreas* cursorAreas_ = nullptr;
};
