// TimelineView: the 240-pt band under the editor's preview — time ruler, keyframe
// track (trim overlay, cuts, the cut being marked, played region, keyframe ramps,
// hold bars and edges, hover line, playhead, trim handles) and zoom-curve track
// (lanes, curves, point handles). One painted widget that keeps no project state:
// the editor screen hands it its published values with setValues() and receives
// every edit through the nine request signals, then hands back the changed values.
//
//   auto* timeline = new TimelineView(parent);
//   QObject::connect(timeline, &TimelineView::seekRequested, vm, &EditorViewModel::seek);
//   QObject::connect(timeline, &TimelineView::selectKeyframeRequested, vm, &EditorViewModel::selectKeyframe);
//   QObject::connect(timeline, &TimelineView::trimInRequested, vm, &EditorViewModel::setTrimIn);
//   QObject::connect(timeline, &TimelineView::trimOutRequested, vm, &EditorViewModel::setTrimOut);
//   QObject::connect(timeline, &TimelineView::removeCutRequested, vm, &EditorViewModel::removeCut);
//   QObject::connect(timeline, &TimelineView::updateKeyframeRequested, vm, &EditorViewModel::updateKeyframe);
//   QObject::connect(timeline, &TimelineView::addZoomCurvePointRequested, vm, &EditorViewModel::addZoomCurvePoint);
//   QObject::connect(timeline, &TimelineView::updateZoomCurvePointRequested, vm,
//                    &EditorViewModel::updateZoomCurvePoint);
//   QObject::connect(timeline, &TimelineView::deleteZoomCurvePointRequested, vm,
//                    &EditorViewModel::deleteZoomCurvePoint);
//   // on every change of project, currentTime, duration, selectedKeyframeID,
//   // cutStartMarker or videoSize:
//   TimelineView::Values values;
//   values.keyframes = vm->project().keyframes;
//   values.currentTime = vm->currentTime();
//   values.duration = vm->duration();
//   values.selectedKeyframeID = vm->selectedKeyframeID();
//   values.trimState = vm->project().trimState;
//   values.cutStartMarker = vm->cutStartMarker();
//   values.videoSize = vm->videoSize();
//   timeline->setValues(std::move(values));
//
// The signals are emitted synchronously on the main thread from mouse handlers and
// menu actions; a receiver may call setValues() again before the emit returns.
// Times passed are always finite. The widget's width decides the track width
// (width - 32); its height is fixed at 240. It takes no keyboard focus: the
// editor's key monitor owns the keys.
#pragma once

#include <optional>
#include <vector>

#include <QFont>
#include <QImage>
#include <QWidget>

#include "editor_panels/timeline_layout.h"
#include "model/trim_state.h"
#include "model/uuid.h"
#include "model/zoom_keyframe.h"

class HoverCursorAreas;
class QPainter;

class TimelineView : public QWidget {
    Q_OBJECT

public:
    using Values = timeline::Values;

    // The keyframe edge being dragged.
    struct DraggingEdge {
        enum class Side { left, right };
        Side side = Side::left;
        Uuid keyframeID;
        bool operator==(const DraggingEdge&) const = default;
    };

    static constexpr int kHeight = static_cast<int>(timeline::Constants{}.totalHeight);

    explicit TimelineView(QWidget* parent = nullptr);
    ~TimelineView() override;

    // Shows new values. Repaints only what changed: a new currentTime alone repaints
    // the strip between the old and the new playhead. A drag whose keyframe or point
    // is gone from the new values ends without a further signal.
    void setValues(Values values);
    const Values& values() const { return values_; }

    // --- view state, kept across setValues() ---
    bool isHovering() const { return isHovering_; }
    double hoverX() const { return hoverX_; }  // track coordinates
    // What is being dragged: read from the gesture in progress.
    bool isDraggingTrimIn() const { return isDragging(GestureKind::trimIn); }
    bool isDraggingTrimOut() const { return isDragging(GestureKind::trimOut); }
    std::optional<DraggingEdge> draggingEdge() const;
    std::optional<Uuid> draggingCurvePointID() const;

    // --- geometry, in widget coordinates ---
    double trackWidth() const;
    QRectF keyframeTrackRect() const;
    QRectF curveTrackRect() const;
    const timeline::Constants& constants() const { return constants_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The nine ways an edit leaves the timeline.
    void seekRequested(double time);
    void selectKeyframeRequested(const std::optional<Uuid>& keyframeID);
    void trimInRequested(double time);
    void trimOutRequested(double time);
    void removeCutRequested(const Uuid& cutID);
    void updateKeyframeRequested(const ZoomKeyframe& keyframe);
    void addZoomCurvePointRequested(const Uuid& keyframeID, const ZoomCurvePoint& point);
    void updateZoomCurvePointRequested(const Uuid& keyframeID, const ZoomCurvePoint& point);
    void deleteZoomCurvePointRequested(const Uuid& keyframeID, const Uuid& pointID);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // How far the pointer moves from the press before a press on a trim handle or
    // a keyframe edge drags it, and before a press on a curve point drags the point
    // (widget coordinates).
    static constexpr double kHandleDragThreshold = 1;
    static constexpr double kPointDragThreshold = 2;

    enum class GestureKind {
        none,
        trimIn,
        trimOut,
        edge,
        barPress,      // seeks from the first move; released within the drag distance, selects
        keyframeSeek,  // seeks and clears the selection from the press on
        pointDrag,
        lanePress,  // a click adds a point; moving past the drag distance seeks
        curveSeek,  // seeks from the press on
        ended,      // its keyframe or point vanished: swallows the rest
    };
    struct Gesture {
        GestureKind kind = GestureKind::none;
        QPointF pressPosition;  // widget coordinates
        QPointF lastPosition;
        bool isActive = false;  // moved past its threshold; for a handle, edge or point: being dragged
        bool isSecondClick = false;
        Uuid keyframeID;
        Uuid pointID;
        DraggingEdge::Side side = DraggingEdge::Side::left;
        std::vector<ZoomCurvePoint> curveAtStart;  // the edge drag sends this curve
    };

    timeline::TimeAxis axis() const;
    timeline::LevelAxis levelAxis() const;
    QPointF toKeyframeTrack(QPointF widgetPoint) const;
    QPointF toCurveTrack(QPointF widgetPoint) const;

    void beginGesture(QPointF position, bool isSecondClick);
    void moveGesture(QPointF position);
    void finishGesture();
    void cancelGesture();  // the release was lost: ends the drag, clicks nothing
    void endGesture(bool released);
    // A trim handle, edge or point drag of `kind` (any of them without one) is on.
    bool isDragging(std::optional<GestureKind> kind = std::nullopt) const;
    bool gestureTargetExists() const;

    void seekKeyframeTrack(QPointF position);
    void seekCurveTrack(QPointF position);
    // `starting`: the first step of the drag, which takes the pointer's shape.
    void dragTrim(QPointF position, bool isIn, bool starting);
    void dragEdge(QPointF position, bool starting);
    void dragPoint(QPointF position, bool starting);
    void addPointAt(QPointF position, const Uuid& keyframeID);

    void updateHover(QPointF position);
    void updateCursorAreas();
    void updateStrip(double x0, double x1);

    // Paints what lies in `clip`; `cached`: the unchanging layers come from the pictures.
    void paintArea(QPainter& p, const QRectF& clip, bool cached);
    void paintRuler(QPainter& p, const QRectF& clip);
    // What stays while only the time moves (track coordinates): the keyframe track
    // with its played region up to the playhead or, for the cache, over all of it;
    // then what moves or sits above the playhead.
    void paintKeyframeLayers(QPainter& p, const QRectF& clip, bool playedToEnd);
    void paintKeyframeOverlays(QPainter& p, const QRectF& clip);
    void paintCurveLayers(QPainter& p, const QRectF& clip);
    void paintCurveOverlays(QPainter& p);
    // The veil over the trimmed ends of a track (track coordinates).
    void paintTrimDimming(QPainter& p, double trackHeight);
    // Makes the pictures of the unchanging layers current; false when they cannot
    // serve (no duration, a cut being marked).
    bool ensureTrackCache();
    static void blitCache(QPainter& p, const QImage& image, const QRectF& local);

    Values values_;
    timeline::Constants constants_;
    QFont rulerFont_;
    HoverCursorAreas* cursorAreas_ = nullptr;

    bool isHovering_ = false;
    double hoverX_ = 0;
    Gesture gesture_;
    bool isDestroying_ = false;

    // Reused between paints.
    std::vector<timeline::RulerTick> rulerTicks_;
    double rulerTicksFor_[2] = {-1, -1};  // duration, width

    // Pictures of the tracks' unchanging layers, for repaints of narrow strips.
    static constexpr int kCachedRepaintMaxWidth = 64;
    static constexpr int kCachedBandHeight = 32;
    struct CacheKey {
        unsigned long long valuesGeneration = 0;
        QSize size;
        qreal ratio = 0;
        std::optional<DraggingEdge> draggingEdge;
        bool operator==(const CacheKey&) const = default;
    };
    unsigned long long valuesGeneration_ = 1;  // counts changes other than the time
    std::optional<CacheKey> cacheKey_;
    QImage keyframeCache_;        // unplayed
    QImage keyframePlayedCache_;  // played over the whole track
    QImage curveCache_;
};
