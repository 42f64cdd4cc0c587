/*
 * Draws a zoom-keyframe timeline (a ruler, a keyframe track and a curve track) and turns mouse
 * input into signals that ask the editor to seek, trim, edit keyframes and curve points, or remove
 * cuts. The editor pushes state in through setValues. When only the playhead time changed, it
 * repaints just a narrow strip. Any other change bumps valuesGeneration_, which is part of the key
 * that invalidates the cached track images. paintEvent cuts each dirty rectangle into bands:
 * narrow ones copy the unchanging layers from three cached images, and the hover line, playhead
 * and trim handles are always drawn live on top. All mouse handling shares one Gesture record:
 * beginGesture hit-tests and picks a kind, moveGesture applies drag thresholds and converts
 * presses into seeks, and endGesture either emits the click action (on release) or only clears
 * state (on cancel).
 */
#include "editor_panels/timeline_view.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "ui/cursor_modifier.h"
#include "ui/destructive_menu.h"
#include "ui/fonts.h"
#include "ui/theme.h"

using namespace timeline;

namespace {

// A white tint at the given alpha, used for ruler ticks, curve guides, the hover line and handle
// rings.
QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }

// Tests horizontal overlap only, with 1 pt of slack on each side; vertical extents are ignored.
// For example, r spanning x 10..20 still overlaps a clip starting at 21, because 20 >= 21 - 1.
bool overlapsX(const QRectF& r, const QRectF& clip) {
    return r.right() >= clip.left() - 1 && r.left() <= clip.right() + 1;
}

// Hatches `rect`, drawing only the lines that cross `clip` (same coordinates).
void fillHatched(QPainter& p, const QRectF& rect, const QRectF& clip, double spacing, const QColor& colour) {
    // An empty rect draws nothing and skips the save/restore pair.
    if (rect.width() <= 0 || rect.height() <= 0) return;
    p.save();
    // Diagonal lines would run past the rect's corners, so painting is clipped to the rect as well
    // as to any existing clip.
    p.setClipRect(rect, Qt::IntersectClip);
    // hatchLines yields lines in rect-local coordinates, so the painter is moved to the rect's
    // corner.
    p.translate(rect.topLeft());
    p.setPen(QPen(colour, 1));
    std::vector<QLineF> lines = hatchLines(rect.width(), rect.height(), spacing);
    // Converts the clip's horizontal bounds into rect-local x with the same 1 pt slack as
    // overlapsX. For example, rect.left 100 and clip 150..160 give left 49 and right 61.
    const double left = clip.left() - rect.left() - 1, right = clip.right() - rect.left() + 1;
    // A line is dropped only when its whole x extent lies outside the clip; min/max are used
    // because a diagonal's x1 may be on either side of its x2.
    std::erase_if(lines,
                  [&](const QLineF& l) { return std::max(l.x1(), l.x2()) < left || std::min(l.x1(), l.x2()) > right; });
    p.drawLines(lines.data(), int(lines.size()));
    p.restore();
}

// Linear search by id; the returned pointer points into values_.keyframes and stays valid only
// until setValues replaces that vector.
const ZoomKeyframe* findKeyframe(const std::vector<ZoomKeyframe>& keyframes, const Uuid& id) {
    for (const ZoomKeyframe& k : keyframes)
        if (k.id == id) return &k;
    return nullptr;
}

// Same lookup for a curve point inside one keyframe; null when the id is absent.
const ZoomCurvePoint* findPoint(const ZoomKeyframe& k, const Uuid& id) {
    for (const ZoomCurvePoint& p : k.zoomCurve)
        if (p.id == id) return &p;
    return nullptr;
}

}  // namespace

// The height is fixed and the width stretches. WA_OpaquePaintEvent holds because paintArea fills
// every clip with the background, so Qt need not erase first. Mouse tracking lets the hover line
// follow the pointer with no button held.
TimelineView::TimelineView(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    rulerFont_ = Fonts::monospaced(9, Fonts::Weight::Medium);
    // The cursor-area helper is a child of this widget, so it is destroyed with it.
    cursorAreas_ = new HoverCursorAreas(this);
}

// seekKeyframeTrack checks isDestroying_ between its two emits; blocking signals stops any emit
// from the teardown path.
TimelineView::~TimelineView() {
    // Nothing may reach the editor from a widget that is going away.
    isDestroying_ = true;
    blockSignals(true);
}

QSize TimelineView::sizeHint() const { return {800, kHeight}; }
// Only the height is constrained; the widget may shrink to zero width.
QSize TimelineView::minimumSizeHint() const { return {0, kHeight}; }

// Every layout rectangle is recomputed from the current width, so these always agree with the
// latest resize.
double TimelineView::trackWidth() const { return bands(width(), constants_).trackWidth; }
QRectF TimelineView::keyframeTrackRect() const { return bands(width(), constants_).keyframeTrack; }
QRectF TimelineView::curveTrackRect() const { return bands(width(), constants_).curveTrack; }

// Maps between time and x across the track width; hasDuration() gates every drawing and hit-test
// path below.
TimeAxis TimelineView::axis() const { return TimeAxis(values_.duration, trackWidth()); }
// Maps between zoom level and y inside the curve track, up to constants_.curveMaxZoom.
LevelAxis TimelineView::levelAxis() const { return LevelAxis(curveTrackRect().height(), constants_.curveMaxZoom); }
// Widget coordinates become track-local coordinates by subtracting the track's top-left corner;
// all geometry helpers work in track-local coordinates.
QPointF TimelineView::toKeyframeTrack(QPointF p) const { return p - keyframeTrackRect().topLeft(); }
QPointF TimelineView::toCurveTrack(QPointF p) const { return p - curveTrackRect().topLeft(); }

// --- values ---

void TimelineView::setValues(Values values) {
    // Compares every field except currentTime, so the cheap path below is taken only for playhead
    // movement.
    const bool sameApartFromTime =
        values.duration == values_.duration && values.selectedKeyframeID == values_.selectedKeyframeID &&
        values.cutStartMarker == values_.cutStartMarker && values.videoSize == values_.videoSize &&
        values.trimState == values_.trimState && values.keyframes == values_.keyframes;
    const double oldTime = values_.currentTime;
    // Identical values cause neither a repaint nor a cursor-area rebuild.
    if (sameApartFromTime && values.currentTime == oldTime) return;
    values_ = std::move(values);
    // After the new values land, a drag whose keyframe or point no longer exists is turned into
    // "ended". Later moves then do nothing, and the release clicks nothing.
    if (gesture_.kind != GestureKind::none && !gestureTargetExists()) {
        // Generate finished or a shortcut deleted what is being dragged.
        gesture_.kind = GestureKind::ended;
        // Drops the forced drag cursor so the hover areas take over again.
        cursorAreas_->setOverride(std::nullopt);
    }
    if (sameApartFromTime) {
        const TimeAxis a = axis();
        // Only the playhead moved: the strip between the old and new playhead x is repainted. The
        // cached images stay valid because valuesGeneration_ is unchanged.
        double x0 = a.x(oldTime), x1 = a.x(values_.currentTime);
        if (values_.cutStartMarker) {
            // The marked span's dashes run around its whole outline: when one end
            // moves they shift all along it, so the span repaints from the marker.
            const double marker = a.x(*values_.cutStartMarker);
            // For example, old x 200, new x 250 and marker x 100 widen the repaint to 100..250, so
            // the whole dashed outline redraws.
            const double left = std::min({x0, x1, marker}), right = std::max({x0, x1, marker});
            x0 = left;
            x1 = right;
        }
        updateStrip(x0, x1);
        return;
    }
    // valuesGeneration_ is part of CacheKey, so bumping it makes the next cached paint re-render
    // all three track images.
    ++valuesGeneration_;
    updateCursorAreas();
    update();
}

// Counts only the four drag kinds, and only once past their threshold (isActive). Seeks, bar
// presses and lane presses never count; passing a kind narrows the test to that kind.
bool TimelineView::isDragging(std::optional<GestureKind> kind) const {
    const bool isDrag = gesture_.kind == GestureKind::trimIn || gesture_.kind == GestureKind::trimOut ||
                        gesture_.kind == GestureKind::edge || gesture_.kind == GestureKind::pointDrag;
    return isDrag && gesture_.isActive && (!kind || gesture_.kind == *kind);
}

// Identifies the dragged edge. The painting code brightens it, and it is part of the cache key, so
// the cached images show it.
std::optional<TimelineView::DraggingEdge> TimelineView::draggingEdge() const {
    if (!isDragging(GestureKind::edge)) return std::nullopt;
    return DraggingEdge{gesture_.side, gesture_.keyframeID};
}

std::optional<Uuid> TimelineView::draggingCurvePointID() const {
    if (!isDragging(GestureKind::pointDrag)) return std::nullopt;
    return gesture_.pointID;
}

// Kinds with no keyframe or point target (trim drags, seeks, none, ended) always report true.
bool TimelineView::gestureTargetExists() const {
    switch (gesture_.kind) {
    case GestureKind::edge:
    case GestureKind::barPress: return findKeyframe(values_.keyframes, gesture_.keyframeID) != nullptr;
    case GestureKind::lanePress: return findKeyframe(values_.keyframes, gesture_.keyframeID) != nullptr;
    case GestureKind::pointDrag: {
        const ZoomKeyframe* k = findKeyframe(values_.keyframes, gesture_.keyframeID);
        return k && findPoint(*k, gesture_.pointID);
    }
    default: return true;
    }
}

void TimelineView::updateStrip(double x0, double x1) {
    // The playhead's head is 10 pt wide; a pending cut's minimum width is 1 pt.
    const double left = std::min(x0, x1) - 7, right = std::max(x0, x1) + 7;
    const QRectF k = keyframeTrackRect(), c = curveTrackRect();
    // The strip runs from the keyframe track's top to the curve track's bottom, so the playhead
    // and hover line repaint in both tracks.
    const QRectF strip(k.left() + left, k.top(), right - left, c.bottom() - k.top());
    // toAlignedRect rounds outward; one more pixel on each side catches antialiased edges.
    update(strip.toAlignedRect().adjusted(-1, 0, 1, 0));
}

// Rebuilds the hover cursor regions in widget coordinates, listed front to back in the same order
// as the interaction comment further down. Iterating in reverse puts later keyframes, which are
// painted on top, ahead of earlier ones.
void TimelineView::updateCursorAreas() {
    std::vector<HoverCursorAreas::Area> areas;
    const TimeAxis a = axis();
    // Without a duration the list stays empty, which clears every area.
    if (a.hasDuration()) {
        const QRectF kt = keyframeTrackRect(), ct = curveTrackRect();
        const double H = kt.height();
        const TrimGeometry trim =
            trimGeometry(values_.trimState, a, H, constants_, isDraggingTrimIn(), isDraggingTrimOut());
        // Moves track-local geometry into widget coordinates and clips it to the track, so an area
        // at a track end cannot spill over the ruler or padding.
        auto inTrack = [](const QRectF& r, const QRectF& track) { return r.translated(track.topLeft()) & track; };
        areas.emplace_back(inTrack(trim.outBar, kt), CursorModifier::resizeLeftRight);
        areas.emplace_back(inTrack(trim.inBar, kt), CursorModifier::resizeLeftRight);
        for (auto it = values_.keyframes.rbegin(); it != values_.keyframes.rend(); ++it) {
            const KeyframeGeometry g = keyframeGeometry(*it, a, H, constants_.edgeHitArea);
            areas.emplace_back(inTrack(g.endEdge, kt), CursorModifier::resizeLeftRight);
            areas.emplace_back(inTrack(g.startEdge, kt), CursorModifier::resizeLeftRight);
        }
        const LevelAxis levels = levelAxis();
        for (auto it = values_.keyframes.rbegin(); it != values_.keyframes.rend(); ++it)
            for (auto p = it->zoomCurve.rbegin(); p != it->zoomCurve.rend(); ++p) {
                // Point handles get a round area: an ellipse path intersected with the curve
                // track, not a bounding rectangle.
                QPainterPath circle;
                circle.addEllipse(pointHandleRect(*p, a, levels).translated(ct.topLeft()));
                areas.emplace_back(circle.intersected([&] {
                    QPainterPath track;
                    track.addRect(ct);
                    return track;
                }()),
                                   CursorModifier::openHand);
            }
    }
    cursorAreas_->setAreas(std::move(areas));
}

void TimelineView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // All geometry depends on the width. The cache needs no reset here, because size is part of
    // its key.
    updateCursorAreas();
}

// --- painting ---

void TimelineView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // The playhead's and the hover line's strips arrive as separate rectangles.
    for (const QRect& area : event->region()) {
        // A narrow strip copies the unchanging layers from pictures of the whole
        // tracks, in bands of a few rows: Qt's raster engine hands each taller
        // fill to its thread pool, and for a strip the hand-off costs more than
        // the copy.
        const bool cached = area.width() <= kCachedRepaintMaxWidth && ensureTrackCache();
        // Uncached areas are painted in one pass, so the band height becomes the full area height.
        const int bandHeight = cached ? kCachedBandHeight : area.height();
        for (int top = area.top(); top <= area.bottom(); top += bandHeight) {
            // The last band is shortened to the area's bottom row. For example, rows 0..19 split
            // into bands of 8 give 0..7, 8..15 and 16..19.
            const QRect band(area.left(), top, area.width(), std::min(bandHeight, area.bottom() + 1 - top));
            p.save();
            p.setClipRect(band);
            paintArea(p, band, cached);
            p.restore();
        }
    }
}

// Paints one clip rectangle: background, ruler, separator, keyframe track and curve track. Each
// track is drawn in its own local coordinates, with the clip converted to match.
void TimelineView::paintArea(QPainter& p, const QRectF& clip, bool cached) {
    const Bands b = bands(width(), constants_);
    // Fills first so the opaque-paint promise holds even where no band element reaches.
    p.fillRect(clip, Theme::background());
    p.setRenderHint(QPainter::Antialiasing);
    if (clip.intersects(b.ruler)) {
        p.save();
        p.translate(b.ruler.topLeft());
        p.setClipRect(QRectF(QPointF(0, 0), b.ruler.size()), Qt::IntersectClip);
        paintRuler(p, clip.translated(-b.ruler.topLeft()));
        p.restore();
    }
    if (clip.intersects(b.separator)) p.fillRect(b.separator, Theme::border());
    if (clip.intersects(b.keyframeTrack)) {
        p.save();
        p.translate(b.keyframeTrack.topLeft());
        const QRectF local =
            clip.translated(-b.keyframeTrack.topLeft()) & QRectF(QPointF(0, 0), b.keyframeTrack.size());
        p.setClipRect(local, Qt::IntersectClip);
        if (cached) {
            // Played on the left of the playhead, unplayed on its right.
            const double playX = axis().x(values_.currentTime);
            // Split at the rounded playhead x so the two images meet on a whole pixel. Left of it
            // comes from the image rendered as fully played, right of it from the unplayed image;
            // intersecting with local trims the generous widths.
            const QRectF played = local & QRectF(0, 0, std::round(playX), local.bottom() + 1);
            const QRectF unplayed = local & QRectF(std::round(playX), 0, local.right() + 1, local.bottom() + 1);
            blitCache(p, keyframePlayedCache_, played);
            blitCache(p, keyframeCache_, unplayed);
        } else {
            paintKeyframeLayers(p, local, false);
        }
        // Overlays follow the hover and the playhead, so they are always drawn live over the
        // cached or freshly painted layers.
        paintKeyframeOverlays(p, local);
        p.restore();
    }
    if (clip.intersects(b.curveTrack)) {
        p.save();
        p.translate(b.curveTrack.topLeft());
        const QRectF local = clip.translated(-b.curveTrack.topLeft()) & QRectF(QPointF(0, 0), b.curveTrack.size());
        p.setClipRect(local, Qt::IntersectClip);
        if (cached) blitCache(p, curveCache_, local);
        else paintCurveLayers(p, local);
        // This draws full-height lines; the painter's clip already limits them to the band.
        paintCurveOverlays(p);
        p.restore();
    }
}

bool TimelineView::ensureTrackCache() {
    // While a cut is being marked its span follows the playhead under the bars: no cache.
    if (values_.cutStartMarker || !axis().hasDuration()) return false;
    const qreal ratio = devicePixelRatioF();
    // Any change in values generation, widget size, device pixel ratio or dragged edge re-renders
    // all three images.
    const CacheKey key{valuesGeneration_, size(), ratio, draggingEdge()};
    if (cacheKey_ == key) return true;
    const QRectF keyframeTrack = keyframeTrackRect(), curveTrack = curveTrackRect();
    auto render = [ratio](QImage& image, const QSizeF& size,
                          const std::function<void(QPainter&, const QRectF&)>& paint) {
        // Images are allocated in device pixels; setting their ratio lets the painters below keep
        // working in logical points.
        image = QImage((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // Filling with the background keeps the images opaque, which blitCache's source copy
        // needs.
        image.fill(Theme::background());
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF all(QPointF(0, 0), size);
        p.setClipRect(all);
        paint(p, all);
    };
    render(keyframeCache_, keyframeTrack.size(),
           [this](QPainter& p, const QRectF& all) { paintKeyframeLayers(p, all, false); });
    // The same layers, but with the played tint across the whole track; paintArea uses the part
    // left of the playhead.
    render(keyframePlayedCache_, keyframeTrack.size(),
           [this](QPainter& p, const QRectF& all) { paintKeyframeLayers(p, all, true); });
    render(curveCache_, curveTrack.size(), [this](QPainter& p, const QRectF& all) { paintCurveLayers(p, all); });
    cacheKey_ = key;
    return true;
}

// Copies the part of a cached image under a track-local rect. For example, local (10,0) 4x20 at
// ratio 2 reads source (20,0) 8x40.
void TimelineView::blitCache(QPainter& p, const QImage& image, const QRectF& local) {
    if (local.isEmpty()) return;
    const qreal ratio = image.devicePixelRatio();
    const QRectF source(local.topLeft() * ratio, local.size() * ratio);
    p.save();
    // Source mode replaces pixels without blending; that is correct only because the images are
    // opaque and cover the background fill.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(local, image, source);
    p.restore();
}

void TimelineView::paintRuler(QPainter& p, const QRectF& clip) {
    const double W = trackWidth();
    const double h = constants_.rulerHeight;
    p.fillRect(QRectF(0, 0, W, h), Theme::surface());
    if (!axis().hasDuration()) return;
    // Ticks are recomputed only when duration or track width changes; rulerTicksFor_ stores the
    // pair they were built for.
    if (rulerTicksFor_[0] != values_.duration || rulerTicksFor_[1] != W) {
        rulerTicks_ = rulerTicks(values_.duration, W);
        rulerTicksFor_[0] = values_.duration;
        rulerTicksFor_[1] = W;
    }
    const QColor major = white(0.3), minor = white(0.1);
    p.setFont(rulerFont_);
    p.setPen(Theme::textSecondary());
    const QFontMetricsF metrics(rulerFont_);
    // Offset from the anchor's y to the baseline so the text is centred vertically. For example,
    // ascent 9 and height 12 give 3.
    const double textY = metrics.ascent() - metrics.height() / 2;  // baseline offset from the midline
    for (const RulerTick& tick : rulerTicks_) {
        // The early exit relies on ticks ascending in x.
        if (tick.x > clip.right() + 1) break;
        const QRectF r = rulerTickRect(tick, h);
        // Labelled ticks are drawn even left of the clip, so a label starting before the band
        // still paints its part inside it.
        if (tick.hasLabel || r.right() >= clip.left()) p.fillRect(r, tick.isMajor ? major : minor);
        if (tick.hasLabel) {
            const QPointF anchor = rulerLabelAnchor(tick, h);
            p.drawText(QPointF(anchor.x(), anchor.y() + textY), QString::fromStdString(rulerLabel(tick.t)));
        }
    }
}

// Paints layers back to front: background, cut regions, the pending cut, the played tint, ramps,
// hold bars, edges, then trim dimming. playedToEnd tints the whole track for the played cache
// image.
void TimelineView::paintKeyframeLayers(QPainter& p, const QRectF& clip, bool playedToEnd) {
    const QRectF track = keyframeTrackRect();
    const double W = track.width(), H = track.height();
    p.fillRect(QRectF(0, 0, W, H), Theme::background());
    const TimeAxis a = axis();
    if (!a.hasDuration()) return;

    // Cut regions.
    const QColor& red = Theme::destructive();
    for (const TimeRange& cut : values_.trimState.cutSegments) {
        const QRectF r = cutRect(cut, a, H);
        if (!overlapsX(r, clip)) continue;
        p.fillRect(r, Theme::withOpacity(red, 0.10));
        fillHatched(p, r, clip, 6, Theme::withOpacity(red, 0.15));
        p.setPen(QPen(Theme::withOpacity(red, 0.25), 1));
        p.setBrush(Qt::NoBrush);
        // Inset by half the 1 pt pen so the stroke falls inside the region.
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The cut being marked.
    if (values_.cutStartMarker) {
        const PendingCutGeometry g = pendingCutGeometry(*values_.cutStartMarker, values_.currentTime, a, H);
        p.fillRect(g.span, Theme::withOpacity(red, 0.18));
        QPen dash(Theme::withOpacity(red, 0.5), 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dash lengths are in pen widths: at width 1.5 this gives 6 pt dashes and 4 pt gaps.
        dash.setDashPattern({6 / 1.5, 4 / 1.5});  // in pen widths
        dash.setMiterLimit(10);
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        // Inset by half the 1.5 pt pen so the dashed stroke stays inside the span.
        p.drawRect(g.span.adjusted(0.75, 0.75, -0.75, -0.75));
        p.fillRect(g.markerLine, Theme::withOpacity(red, 0.7));
    }
    // Played region (for the cache: all of the track).
    const QColor& accent = Theme::accent();
    // The live path tints only up to the playhead.
    p.fillRect(playedToEnd ? QRectF(0, 0, W, H) : playedRect(values_.currentTime, a, H),
               Theme::withOpacity(accent, 0.06));

    // Keyframes: all ramps, then all hold bars, then all edges.
    std::vector<KeyframeGeometry> geometry;
    std::vector<const ZoomKeyframe*> shown;
    geometry.reserve(values_.keyframes.size());
    shown.reserve(values_.keyframes.size());
    for (const ZoomKeyframe& k : values_.keyframes) {
        KeyframeGeometry g = keyframeGeometry(k, a, H, constants_.edgeHitArea);
        // The culling extent covers every part of the keyframe, including edge hit areas.
        const QRectF extent = g.rampIn | g.rampOut | g.hold | g.startEdgeHit | g.endEdgeHit;
        // 8 pt of slack covers the selection glow, whose outer ring reaches 6 pt beyond the bar
        // plus its pen.
        if (!overlapsX(extent.adjusted(-8, 0, 8, 0), clip)) continue;
        geometry.push_back(g);
        shown.push_back(&k);
    }
    for (const KeyframeGeometry& g : geometry)
        for (const QRectF& ramp : {g.rampIn, g.rampOut}) {
            if (!overlapsX(ramp, clip)) continue;
            p.fillRect(ramp, Theme::withOpacity(accent, 0.06));
            fillHatched(p, ramp, clip, 5, Theme::withOpacity(accent, 0.10));
        }
    // geometry[i] and shown[i] describe the same keyframe; both vectors are filled together above.
    for (std::size_t i = 0; i < geometry.size(); ++i) {
        const QRectF& bar = geometry[i].hold;
        const bool selected = values_.selectedKeyframeID && *values_.selectedKeyframeID == shown[i]->id;
        if (selected) {
            // A soft accent glow around the selected bar.
            p.setBrush(Qt::NoBrush);
            for (int ring = 6; ring >= 1; --ring) {
                // Opacity fades outward: ring 1 gets 0.3*6/21, about 0.086, and ring 6 gets
                // 0.3*1/21, about 0.014.
                p.setPen(QPen(Theme::withOpacity(accent, 0.3 * (7 - ring) / 21.0), 2));
                p.drawRoundedRect(bar.adjusted(-ring, -ring, ring, ring), 3 + ring, 3 + ring);
            }
        }
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(accent, selected ? 0.35 : 0.20));
        p.drawRoundedRect(bar, 3, 3);
        QPen outline(Theme::withOpacity(accent, selected ? 0.8 : 0.3), selected ? 1.5 : 1, Qt::SolidLine, Qt::FlatCap,
                     Qt::MiterJoin);
        outline.setMiterLimit(10);
        p.setPen(outline);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(bar, 3, 3);
    }
    p.setPen(Qt::NoPen);
    const std::optional<DraggingEdge> draggingEdge = this->draggingEdge();
    for (std::size_t i = 0; i < geometry.size(); ++i) {
        const Uuid& id = shown[i]->id;
        // Comparing the optional with a value is false when nothing is being dragged.
        const bool startDragged = draggingEdge == DraggingEdge{DraggingEdge::Side::left, id};
        const bool endDragged = draggingEdge == DraggingEdge{DraggingEdge::Side::right, id};
        p.setBrush(Theme::withOpacity(accent, startDragged ? 1.0 : 0.5));
        p.drawRoundedRect(geometry[i].startEdge, 1, 1);
        p.setBrush(Theme::withOpacity(accent, endDragged ? 1.0 : 0.5));
        p.drawRoundedRect(geometry[i].endEdge, 1, 1);
    }
    // Called last, so the dim veil lies over cuts, ramps, bars and edges alike.
    paintTrimDimming(p, H);
}

void TimelineView::paintTrimDimming(QPainter& p, double trackHeight) {
    // Over everything the trimmed ends hold, under the hover line, the playhead and
    // the handles: on the bare background a dark veil would not show.
    const TrimGeometry trim =
        trimGeometry(values_.trimState, axis(), trackHeight, constants_, isDraggingTrimIn(), isDraggingTrimOut());
    // Nothing is trimmed, or there is no geometry to dim.
    if (!trim.hasOverlay) return;
    const QColor dim = Theme::withOpacity(Theme::background(), 0.7);
    if (trim.inDim) p.fillRect(*trim.inDim, dim);
    if (trim.outDim) p.fillRect(*trim.outDim, dim);
}

void TimelineView::paintKeyframeOverlays(QPainter& p, const QRectF& clip) {
    const double H = keyframeTrackRect().height();
    const TimeAxis a = axis();
    if (!a.hasDuration()) return;
    const QColor& accent = Theme::accent();
    // Hover line and playhead.
    if (isHovering_) p.fillRect(hoverLine(hoverX_, H), white(0.12));
    const double playX = a.x(values_.currentTime);
    p.fillRect(playheadLine(playX, H), accent);
    {
        // A downward triangle: the head's top edge, with its apex at the bottom centre.
        const QRectF head = playheadHead(playX);
        QPainterPath triangle;
        triangle.moveTo(head.topLeft());
        triangle.lineTo(head.topRight());
        triangle.lineTo(head.center().x(), head.bottom());
        triangle.closeSubpath();
        p.fillPath(triangle, accent);
    }
    // Trim handles: in, then out above it.
    const TrimGeometry trim =
        trimGeometry(values_.trimState, a, H, constants_, isDraggingTrimIn(), isDraggingTrimOut());
    // In is painted first and out second, so where they overlap the out handle lies on top,
    // matching out-first hit order.
    for (const bool isIn : {true, false}) {
        const bool dragging = isIn ? isDraggingTrimIn() : isDraggingTrimOut();
        const bool trimmed = isIn ? trim.inTrimmed : trim.outTrimmed;
        const QRectF& bar = isIn ? trim.inBar : trim.outBar;
        const double x = isIn ? trim.inX : trim.outX;
        if (!overlapsX(bar, clip)) continue;
        p.setPen(Qt::NoPen);
        // Opacity is 1.0 while dragging, 0.8 when that end is trimmed and 0.3 otherwise.
        p.setBrush(Theme::withOpacity(accent, dragging ? 1.0 : trimmed ? 0.8 : 0.3));
        p.drawRoundedRect(bar, 2, 2);
        p.setBrush(Theme::withOpacity(Theme::background(), dragging || trimmed ? 0.6 : 0.3));
        for (const QRectF& dot : gripDots(x, H)) p.drawEllipse(dot);
    }
}

void TimelineView::paintCurveLayers(QPainter& p, const QRectF& clip) {
    const QRectF track = curveTrackRect();
    const double W = track.width(), H = track.height();
    p.fillRect(QRectF(0, 0, W, H), Theme::background());
    // The background goes down first so the surface tint over it yields an opaque result for the
    // cache.
    p.fillRect(QRectF(0, 0, W, H), Theme::withOpacity(Theme::surface(), 0.3));
    const TimeAxis a = axis();
    if (!a.hasDuration()) return;
    const LevelAxis levels = levelAxis();
    const QColor& accent = Theme::accent();
    const std::vector<double> guides = guideLevels(constants_.curveMaxZoom);
    const double videoWidth = values_.videoSize.width;
    for (const ZoomKeyframe& k : values_.keyframes) {
        const QRectF lane = laneRect(k, a, H);
        // 5 pt of slack keeps handles and strokes at a lane's ends drawing when the lane itself
        // lies just outside the clip.
        if (!overlapsX(lane.adjusted(-5, 0, 5, 0), clip)) continue;
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::surface(), 0.4));
        p.drawRoundedRect(lane, 2, 2);

        const double startX = a.x(k.timestamp), endX = a.x(k.endTime);
        p.setPen(QPen(white(0.04), 0.5));
        for (double z : guides) p.drawLine(QPointF(startX, levels.y(z)), QPointF(endX, levels.y(z)));

        // The area path starts at the track bottom under the first sample, follows the samples,
        // then drops to the bottom at the keyframe's end x and closes.
        const std::vector<QPointF> samples = curveSamples(k, a, levels, videoWidth);
        QPainterPath line, area;
        line.moveTo(samples.front());
        area.moveTo(samples.front().x(), H);
        area.lineTo(samples.front());
        for (std::size_t i = 1; i < samples.size(); ++i) {
            line.lineTo(samples[i]);
            area.lineTo(samples[i]);
        }
        area.lineTo(endX, H);
        area.closeSubpath();
        area.setFillRule(Qt::WindingFill);
        p.fillPath(area, Theme::withOpacity(accent, 0.08));
        p.strokePath(line, QPen(Theme::withOpacity(accent, 0.6), 1.5));

        // Each handle is an accent disc with a white ring inset half a pen width.
        for (const ZoomCurvePoint& point : k.zoomCurve) {
            const QRectF r = pointHandleRect(point, a, levels);
            p.setBrush(accent);
            p.setPen(Qt::NoPen);
            p.drawEllipse(r);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(white(0.8), 1));
            p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
    paintTrimDimming(p, H);
}

// Only the hover line and the playhead line; the curve track has no playhead head or handles.
void TimelineView::paintCurveOverlays(QPainter& p) {
    const double H = curveTrackRect().height();
    const TimeAxis a = axis();
    if (!a.hasDuration()) return;
    if (isHovering_) p.fillRect(hoverLine(hoverX_, H), white(0.12));
    p.fillRect(playheadLine(a.x(values_.currentTime), H), Theme::accent());
}

// --- interaction ---
//
// Front to back on the keyframe track: out then in trim handle, edge hit areas,
// hold bars, cut regions (menu only), background. On the curve track: point
// handles, lanes, background. Only the left button drags; only the right opens
// menus.

void TimelineView::mousePressEvent(QMouseEvent* event) {
    // Hover moves before anything else so the hover line follows even presses that start no
    // gesture.
    updateHover(event->position());
    if (event->button() != Qt::LeftButton) {
        // Another button during a drag: the drag ends as a release would end it.
        if (gesture_.kind != GestureKind::none) cancelGesture();
        event->accept();
        return;
    }
    // A gesture still pending (for example, when its release was missed) is cancelled, not
    // completed.
    if (gesture_.kind != GestureKind::none) cancelGesture();
    beginGesture(event->position(), false);
}

void TimelineView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click drags and seeks like a press, but clicks
    // once only: the first click already selected or added.
    if (event->button() != Qt::LeftButton) return;
    // When the gesture exists at the same position and is still inactive, the second press already
    // began it; marking it as a second click suppresses a repeat select or add on release.
    if (gesture_.kind != GestureKind::none && gesture_.pressPosition == event->position() && !gesture_.isActive) {
        // Qt delivered the second press already: that gesture is the second click.
        gesture_.isSecondClick = true;
        return;
    }
    if (gesture_.kind != GestureKind::none) cancelGesture();
    // Otherwise the double click starts its own gesture, flagged so its release clicks nothing.
    beginGesture(event->position(), true);
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
    updateHover(event->position());
    if (gesture_.kind == GestureKind::none) return;
    // Without the left button held, the release was missed, so the gesture is cancelled instead of
    // moved.
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a popup, another window).
        cancelGesture();
        return;
    }
    moveGesture(event->position());
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
    // Releases of other buttons, or with no gesture, are ignored; the left-button gesture keeps
    // its state.
    if (event->button() != Qt::LeftButton || gesture_.kind == GestureKind::none) return;
    gesture_.lastPosition = event->position();
    finishGesture();
    // Hover is refreshed after finishing so the cursor areas rebuilt by endGesture match the
    // pointer.
    updateHover(event->position());
}

void TimelineView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (isHovering_) {
        isHovering_ = false;
        // Repaints only the strip where the hover line was.
        updateStrip(hoverX_, hoverX_);
    }
}

void TimelineView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden widget will not get the release, so the gesture is cancelled and clicks nothing.
    if (gesture_.kind != GestureKind::none) cancelGesture();
}

void TimelineView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Losing window activation likewise can swallow the release.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && gesture_.kind != GestureKind::none)
        cancelGesture();
}

void TimelineView::updateHover(QPointF position) {
    const QRectF k = keyframeTrackRect(), c = curveTrackRect();
    const bool inside = k.contains(position) || c.contains(position);
    const double oldX = hoverX_;
    const bool wasHovering = isHovering_;
    if (inside) {
        isHovering_ = true;
        // Measured from the keyframe track's left; the curve track reuses this x, which assumes
        // both tracks share a left edge.
        hoverX_ = position.x() - k.left();
    } else {
        isHovering_ = false;
    }
    // Repaints only when hover starts, stops or moves: the old line's strip and then the new
    // one's.
    if (wasHovering != isHovering_ || (isHovering_ && oldX != hoverX_)) {
        if (wasHovering) updateStrip(oldX, oldX);
        if (isHovering_) updateStrip(hoverX_, hoverX_);
    }
}

void TimelineView::beginGesture(QPointF position, bool isSecondClick) {
    // Resets every field, so nothing from a previous gesture leaks into this one.
    gesture_ = Gesture{};
    gesture_.pressPosition = position;
    gesture_.lastPosition = position;
    gesture_.isSecondClick = isSecondClick;
    const TimeAxis a = axis();
    if (keyframeTrackRect().contains(position)) {
        const KeyframeTrackHit hit =
            hitKeyframeTrack(values_, a, keyframeTrackRect().height(), constants_, toKeyframeTrack(position));
        switch (hit.part) {
        // Trim and edge presses only record their kind; dragging starts in moveGesture after the
        // threshold.
        case KeyframeTrackPart::trimOut: gesture_.kind = GestureKind::trimOut; return;
        case KeyframeTrackPart::trimIn: gesture_.kind = GestureKind::trimIn; return;
        case KeyframeTrackPart::startEdge:
        case KeyframeTrackPart::endEdge: {
            gesture_.kind = GestureKind::edge;
            gesture_.keyframeID = hit.id;
            gesture_.side =
                hit.part == KeyframeTrackPart::startEdge ? DraggingEdge::Side::left : DraggingEdge::Side::right;
            // Snapshots the curve at press time; dragEdge rebuilds from it on every move.
            if (const ZoomKeyframe* k = findKeyframe(values_.keyframes, hit.id)) gesture_.curveAtStart = k->zoomCurve;
            return;
        }
        case KeyframeTrackPart::holdBar:
            gesture_.kind = GestureKind::barPress;
            gesture_.keyframeID = hit.id;
            return;
        case KeyframeTrackPart::cutRegion:
        case KeyframeTrackPart::background:
            // Background and cut-region presses seek at once and count as active, so the next move
            // keeps seeking.
            gesture_.kind = GestureKind::keyframeSeek;
            gesture_.isActive = true;
            seekKeyframeTrack(position);
            return;
        }
    }
    if (curveTrackRect().contains(position)) {
        const CurveTrackHit hit = hitCurveTrack(values_, a, levelAxis(), toCurveTrack(position));
        switch (hit.part) {
        case CurveTrackPart::pointHandle:
            gesture_.kind = GestureKind::pointDrag;
            gesture_.keyframeID = hit.keyframeID;
            gesture_.pointID = hit.pointID;
            return;
        case CurveTrackPart::lane:
            gesture_.kind = GestureKind::lanePress;
            gesture_.keyframeID = hit.keyframeID;
            return;
        // Like the keyframe background, a bare curve-track press seeks immediately.
        case CurveTrackPart::background:
            gesture_.kind = GestureKind::curveSeek;
            gesture_.isActive = true;
            seekCurveTrack(position);
            return;
        }
    }
    // The ruler and the paddings take no presses.
    gesture_.kind = GestureKind::none;
}

// Applies kind-specific thresholds, measured as the straight-line distance from the press point.
void TimelineView::moveGesture(QPointF position) {
    gesture_.lastPosition = position;
    const QPointF moved = position - gesture_.pressPosition;
    const double distance = std::hypot(moved.x(), moved.y());
    const bool starting = !gesture_.isActive;
    switch (gesture_.kind) {
    case GestureKind::trimIn:
    case GestureKind::trimOut:
    case GestureKind::edge:
        // Below the threshold a handle press does nothing yet; the first move past it passes
        // starting=true exactly once.
        if (starting && distance < kHandleDragThreshold) return;
        gesture_.isActive = true;
        if (gesture_.kind == GestureKind::edge) dragEdge(position, starting);
        else dragTrim(position, gesture_.kind == GestureKind::trimIn, starting);
        return;
    case GestureKind::pointDrag:
        if (starting && distance < kPointDragThreshold) return;
        gesture_.isActive = true;
        dragPoint(position, starting);
        return;
    case GestureKind::barPress:
        // The track's seek runs from the first move; a press that stays within the
        // drag distance still clicks the bar when it is released.
        if (!gesture_.isActive && distance == 0) return;
        gesture_.isActive = true;
        if (distance > QApplication::startDragDistance()) gesture_.kind = GestureKind::keyframeSeek;
        seekKeyframeTrack(position);
        return;
    case GestureKind::lanePress:
        // A lane press seeks only after leaving the drag distance; becoming curveSeek then cancels
        // the point that a release would add.
        if (distance <= QApplication::startDragDistance()) return;
        gesture_.kind = GestureKind::curveSeek;
        gesture_.isActive = true;
        seekCurveTrack(position);
        return;
    case GestureKind::keyframeSeek: seekKeyframeTrack(position); return;
    case GestureKind::curveSeek: seekCurveTrack(position); return;
    case GestureKind::none:
    case GestureKind::ended: return;
    }
}

void TimelineView::finishGesture() { endGesture(true); }

// A release that never came ends a drag as a release does, but clicks nothing:
// without a release there was no click (and a widget hidden by its parent's
// destruction must not select or add anything).
void TimelineView::cancelGesture() { endGesture(false); }

// Ends any gesture. released=true runs the click action for bar and lane presses, unless the
// gesture was a double click's second press.
void TimelineView::endGesture(bool released) {
    const bool hadDrag = isDragging();
    // The member is cleared before any emit, so slots that query isDragging see no drag, and a
    // re-entrant end finds nothing to end.
    const Gesture gesture = std::exchange(gesture_, Gesture{});
    // Only real drags brightened handles or forced a cursor, so only they need a repaint and a
    // cursor-area rebuild.
    if (hadDrag) {
        cursorAreas_->setOverride(std::nullopt);
        updateCursorAreas();
        update();
    }
    if (!released || gesture.isSecondClick) return;
    if (gesture.kind == GestureKind::barPress) {
        // A bar press released without becoming a seek selects that keyframe.
        emit selectKeyframeRequested(gesture.keyframeID);
    } else if (gesture.kind == GestureKind::lanePress) {
        // Uses the press position, not the release position, for the new point.
        addPointAt(gesture.pressPosition, gesture.keyframeID);
    }
}

// Only seek gestures seek: a handle, edge or point drag never does.
void TimelineView::seekKeyframeTrack(QPointF position) {
    const double t = axis().t(toKeyframeTrack(position).x());
    // A receiver of seekRequested may destroy this widget. The QPointer lets the second emit be
    // skipped when it is gone or being destroyed.
    QPointer<TimelineView> self(this);
    emit seekRequested(t);
    if (!self || isDestroying_) return;
    // Seeking on the keyframe track also clears the selection; a bar press released within the
    // drag distance re-selects afterward.
    emit selectKeyframeRequested(std::nullopt);
}

// Curve-track seeks leave the selection unchanged.
void TimelineView::seekCurveTrack(QPointF position) {
    const double t = axis().t(toCurveTrack(position).x());
    emit seekRequested(t);
}

void TimelineView::dragTrim(QPointF position, bool isIn, bool starting) {
    const double t = axis().t(toKeyframeTrack(position).x());
    if (starting) {
        // On the first move, the resize cursor is forced for the whole drag, and a repaint shows
        // the handle in its dragging colour.
        cursorAreas_->setOverride(CursorModifier::resizeLeftRight);
        update();
    }
    if (isIn) emit trimInRequested(t);
    else emit trimOutRequested(t);
}

void TimelineView::dragEdge(QPointF position, bool starting) {
    // The keyframe may have been removed since the press; the drag then ends silently.
    const ZoomKeyframe* current = findKeyframe(values_.keyframes, gesture_.keyframeID);
    if (!current) {
        gesture_.kind = GestureKind::ended;
        return;
    }
    if (starting) {
        // The dragged edge paints brighter.
        cursorAreas_->setOverride(CursorModifier::resizeLeftRight);
        update();
    }
    const TimeAxis a = axis();
    const double t = a.t(toKeyframeTrack(position).x());
    ZoomKeyframe edited = *current;
    // The curve as it was when the drag began: points the editor drops while the
    // span is short come back when it grows again.
    edited.zoomCurve = gesture_.curveAtStart;
    // draggedStart and draggedEnd derive the new bound from the pointer time; only the dragged
    // side changes.
    if (gesture_.side == DraggingEdge::Side::left) edited.timestamp = draggedStart(*current, t);
    else edited.endTime = draggedEnd(*current, t, a.duration());
    // Non-finite bounds are dropped without emitting.
    if (!std::isfinite(edited.timestamp) || !std::isfinite(edited.endTime)) return;
    emit updateKeyframeRequested(edited);
}

void TimelineView::dragPoint(QPointF position, bool starting) {
    const ZoomKeyframe* k = findKeyframe(values_.keyframes, gesture_.keyframeID);
    // Both the keyframe and the point must still exist; otherwise the gesture ends and later moves
    // do nothing.
    const ZoomCurvePoint* point = k ? findPoint(*k, gesture_.pointID) : nullptr;
    if (!point) {
        gesture_.kind = GestureKind::ended;
        return;
    }
    if (starting) cursorAreas_->setOverride(CursorModifier::openHand);
    const QPointF local = toCurveTrack(position);
    // The pointer's track-local x and y become a time and a zoom level; draggedCurvePoint derives
    // the new point from them.
    const ZoomCurvePoint moved =
        draggedCurvePoint(*k, *point, axis().t(local.x()), levelAxis().z(local.y()), constants_.curveMaxZoom);
    if (!std::isfinite(moved.time) || !std::isfinite(moved.zoomLevel)) return;
    // The id is copied because k points into values_. A slot that calls setValues during the emit
    // would leave k dangling.
    const Uuid keyframeID = k->id;
    emit updateZoomCurvePointRequested(keyframeID, moved);
}

void TimelineView::addPointAt(QPointF position, const Uuid& keyframeID) {
    const ZoomKeyframe* k = findKeyframe(values_.keyframes, keyframeID);
    if (!k) return;
    const QPointF local = toCurveTrack(position);
    // tappedCurvePoint may decline the position, and then no point is added.
    const std::optional<ZoomCurvePoint> point =
        tappedCurvePoint(*k, axis().t(local.x()), levelAxis().z(local.y()), constants_.curveMaxZoom);
    if (!point || !std::isfinite(point->time) || !std::isfinite(point->zoomLevel)) return;
    emit addZoomCurvePointRequested(keyframeID, *point);
}

void TimelineView::contextMenuEvent(QContextMenuEvent* event) {
    // Opening a menu cancels any gesture, so nothing selects or adds when the menu closes.
    if (gesture_.kind != GestureKind::none) cancelGesture();
    const QPointF position = event->pos();
    const TimeAxis a = axis();
    QString title;
    std::function<void()> action;
    if (keyframeTrackRect().contains(position)) {
        const KeyframeTrackHit hit =
            hitKeyframeTrack(values_, a, keyframeTrackRect().height(), constants_, toKeyframeTrack(position));
        // Only cut regions and point handles offer a menu entry; any other hit returns with no
        // menu.
        if (hit.part == KeyframeTrackPart::cutRegion) {
            title = tr("Restore Section");
            // The id is captured by value, so the entry still names the region that was clicked.
            action = [this, id = hit.id] { emit removeCutRequested(id); };
        }
    } else if (curveTrackRect().contains(position)) {
        const CurveTrackHit hit = hitCurveTrack(values_, a, levelAxis(), toCurveTrack(position));
        if (hit.part == CurveTrackPart::pointHandle) {
            title = tr("Delete Point");
            action = [this, keyframeID = hit.keyframeID, pointID = hit.pointID] {
                emit deleteZoomCurvePointRequested(keyframeID, pointID);
            };
        }
    }
    if (!action) return;
    // The menu belongs to the widget, so its action dies with it.
    auto* menu = new DestructiveMenu(this);
    // Deleted on close, so each context menu is freed after use.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    CursorModifier::apply(menu, CursorModifier::pointingHand);
    QAction* item = menu->addAction(title);
    // Both entries remove something from the project.
    DestructiveMenu::markDestructive(item);
    // With this widget as the connection context, the action is disconnected if the widget is
    // destroyed first.
    connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
    menu->popup(event->globalPos());
    event->accept();
}
