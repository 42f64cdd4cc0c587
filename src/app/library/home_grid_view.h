// HomeGridView: the library's cards, one painted widget inside the screen's scroll
// area. It paints and hit-tests only the cards in view (HomeLayout gives the
// geometry), follows the pointer for the hover look, and forwards clicks and
// context-menu requests to the screen. Owned by HomeView.
#pragma once

#include <map>
#include <optional>

#include <QWidget>

#include "app/core/recording_item.h"
#include "app/library/home_layout.h"

class HomeViewModel;
class SpringAnimation;

class HomeGridView : public QWidget {
    Q_OBJECT

public:
    explicit HomeGridView(HomeViewModel* viewModel, QWidget* parent = nullptr);
    ~HomeGridView() override;

    // The card height: the 180-pixel picture area and the two caption lines.
    static double cardHeight();
    HomeLayout::Grid grid() const;
    QRectF cardRect(int index) const { return grid().cardRect(index); }
    int cardAt(const QPointF& point) const { return grid().cardAt(point); }
    // The height that holds every card at `width`.
    int contentHeightFor(int width) const;
    // How many cards the last paint drew.
    int lastPaintedCards() const { return lastPaintedCards_; }

    // The hover and selection looks (0…1, following their springs).
    double hoverProgress(const Uuid& id) const;
    double selectionProgress(const Uuid& id) const;

signals:
    void contextMenuRequested(const RecordingItem& item, const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct CardLook {
        SpringAnimation* hover = nullptr;
        SpringAnimation* selected = nullptr;
    };

    void paintCard(QPainter& painter, const RecordingItem& item, const QRectF& rect);
    void updateHover(const QPointF& position);
    void followHover();
    void followSelection();
    void onRecordingsChanged();
    CardLook& lookFor(const Uuid& id);
    void repaintCard(const Uuid& id);

    HomeViewModel* viewModel_;
    std::map<Uuid, CardLook> looks_;
    std::map<Uuid, int> indexOf_;
    std::optional<Uuid> animatedHover_;
    int pressedIndex_ = -1;
    int lastPaintedCards_ = 0;
};
