// HomeSelectionBar: the bar at the bottom of the library while recordings are
// selected: "n selected", "Select All" / "Deselect All", "Delete" (asks first) and
// a close button that clears the selection. It slides in from the bottom edge with
// a fade on the bar spring and out again when the selection empties. Owned by
// HomeView, which places it.
#pragma once

#include <QWidget>

class HomeViewModel;
class PlainButton;
class QGraphicsOpacityEffect;
class QLabel;
class SpringAnimation;

class HomeSelectionBar : public QWidget {
    Q_OBJECT

public:
    static constexpr double kSideMargin = 16;  // off the window's edges
    static constexpr double kBottomMargin = 12;
    static constexpr double kRadius = 10;

    explicit HomeSelectionBar(HomeViewModel* viewModel, QWidget* parent = nullptr);

    QLabel* countLabel() const { return count_; }
    PlainButton* selectAllButton() const { return selectAll_; }
    PlainButton* deleteButton() const { return delete_; }
    PlainButton* closeButton() const { return close_; }
    // 0 hidden … 1 fully in.
    double presence() const;

    // Where the bar rests inside a screen of `screenSize` (its shadow included).
    QRect restingGeometry(const QSize& screenSize) const;
    // Places the bar for the screen's size and its presence.
    void place(const QSize& screenSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    HomeViewModel* viewModel_;
    QLabel* count_;
    PlainButton* selectAll_;
    PlainButton* delete_;
    PlainButton* close_;
    SpringAnimation* presence_;
    QGraphicsOpacityEffect* opacity_;
};
