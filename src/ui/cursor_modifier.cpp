/*
 * Sets mouse pointer shapes. apply gives a whole widget one cursor. HoverCursorAreas filters its
 * host's mouse, enter and leave events, records the last pointer position, and takes the shape
 * from the override or the first area containing that point. setAreas and setOverride re-evaluate
 * at once from the recorded position, so the pointer updates without waiting for a move.
 */
#include "ui/cursor_modifier.h"

#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace CursorModifier {

void apply(QWidget* widget, Qt::CursorShape shape) {
    // Qt shows a widget's own cursor while the pointer is over it and the
    // parent's (the window's arrow) once it leaves.
    if (widget) widget->setCursor(shape);
}

}  // namespace CursorModifier

HoverCursorAreas::HoverCursorAreas(QWidget* host) : QObject(host), host_(host) {
    // Without tracking, MouseMove reaches the filter only while a button is held.
    host_->setMouseTracking(true);
    host_->installEventFilter(this);
}

void HoverCursorAreas::setAreas(std::vector<Area> areas) {
    areas_ = std::move(areas);
    if (lastPosition_) updateFor(*lastPosition_);
}

void HoverCursorAreas::clear() { setAreas({}); }

void HoverCursorAreas::setOverride(std::optional<Qt::CursorShape> shape) {
    override_ = shape;
    if (override_) show(*override_);
    else if (lastPosition_) updateFor(*lastPosition_);
    else show(Qt::ArrowCursor);
}

Qt::CursorShape HoverCursorAreas::cursorAt(const QPointF& position) const {
    if (override_) return *override_;
    // The first area that contains the point wins, so the vector's order is its priority.
    for (const Area& area : areas_)
        if (area.shape.contains(position)) return area.cursor;
    return Qt::ArrowCursor;
}

bool HoverCursorAreas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: updateFor(static_cast<QMouseEvent*>(event)->position()); break;
        case QEvent::Enter: updateFor(static_cast<QEnterEvent*>(event)->position()); break;
        case QEvent::Leave:
            // Forgetting the position keeps a later setAreas or setOverride(nullopt) from
            // recomputing for a pointer that has left.
            lastPosition_.reset();
            if (!override_) show(Qt::ArrowCursor);
            break;
        default: break;
        }
    }
    // Events are observed, never consumed, so the host still handles them.
    return QObject::eventFilter(watched, event);
}

void HoverCursorAreas::updateFor(const QPointF& position) {
    lastPosition_ = position;
    show(cursorAt(position));
}

void HoverCursorAreas::show(Qt::CursorShape shape) {
    // An unset host reports an inherited cursor; without the WA_SetCursor test, a first request
    // matching that inherited shape would never set the host's own cursor.
    if (host_->cursor().shape() != shape || !host_->testAttribute(Qt::WA_SetCursor)) host_->setCursor(shape);
}
