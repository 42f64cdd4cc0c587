// CursorModifier: the mouse pointer a control shows while the pointer is over it
// (pointing hand over buttons, cards and links; resize over handles; open hand
// over draggable points). Leaving the control always shows the arrow again.
//   CursorModifier::apply(button, CursorModifier::pointingHand);
// HoverCursorAreas does the same for regions a widget paints itself:
//   auto* areas = new HoverCursorAreas(timeline);            // owned by timeline
//   areas->setAreas({{handleRect, CursorModifier::resizeLeftRight}});
#pragma once

#include <optional>
#include <vector>

#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QWidget;

namespace CursorModifier {

inline constexpr Qt::CursorShape pointingHand = Qt::PointingHandCursor;
inline constexpr Qt::CursorShape resizeLeftRight = Qt::SizeHorCursor;
inline constexpr Qt::CursorShape openHand = Qt::OpenHandCursor;
inline constexpr Qt::CursorShape closedHand = Qt::ClosedHandCursor;
inline constexpr Qt::CursorShape crosshair = Qt::CrossCursor;
inline constexpr Qt::CursorShape arrow = Qt::ArrowCursor;

// Shows `shape` while the pointer is over `widget` (the arrow elsewhere).
void apply(QWidget* widget, Qt::CursorShape shape);

}  // namespace CursorModifier

// Pointer shapes for painted regions of one widget: while the pointer moves over
// the host, the first area that holds it decides the shape; outside every area,
// and when the pointer leaves, the host shows the arrow. Turns on the host's mouse
// tracking. Owned by the host (its parent).
class HoverCursorAreas : public QObject {
    Q_OBJECT

public:
    struct Area {
        QPainterPath shape;
        Qt::CursorShape cursor = Qt::PointingHandCursor;

        Area(const QRectF& rect, Qt::CursorShape c) : cursor(c) { shape.addRect(rect); }
        Area(QPainterPath path, Qt::CursorShape c) : shape(std::move(path)), cursor(c) {}
    };

    explicit HoverCursorAreas(QWidget* host);

    // Replaces the areas (in priority order) and updates the pointer at once
    // when it is over the host.
    void setAreas(std::vector<Area> areas);
    void clear();
    const std::vector<Area>& areas() const { return areas_; }

    // While set, the host shows this shape wherever the pointer is (a drag that
    // keeps its pointer when it leaves its handle); nullopt returns to the areas.
    void setOverride(std::optional<Qt::CursorShape> shape);

    // The shape for a point in the host's coordinates.
    Qt::CursorShape cursorAt(const QPointF& position) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateFor(const QPointF& position);
    void show(Qt::CursorShape shape);

    QWidget* host_;
    std::vector<Area> areas_;
    std::optional<Qt::CursorShape> override_;
    std::optional<QPointF> lastPosition_;
};
