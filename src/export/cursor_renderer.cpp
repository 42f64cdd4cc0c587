/*
 * Turns a recording's cursor events into what the export draws for the pointer: its position at a
 * time, its image, the circle cursor, click ripples and keystroke chips. A Track holds the events,
 * kept only when finite and sorted by time, with their smoothed samples; it is shared by pointer
 * so overTrack can build several renderers over one track. position() follows the smoothed samples
 * when the preset has a spring and every event has a sample, and otherwise interpolates the raw
 * events; both turn the recorded y into y up with videoHeight. The image makers keep their last
 * result per image or size, and setDrawingScale drops the caches that depend on the scale.
 */
#include "export/cursor_renderer.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "export/click_ripple.h"
#include "export/drawing_scale.h"
#include "export/image_blur.h"
#include "export/key_glyphs.h"
#include "export/keystroke_overlay.h"
#include "export/system_arrow_cursor.h"

namespace {

// makeTrack drops events failing this, so the searches and interpolations below never meet NaN.
bool isFinitePoint(const CursorEvent& e) {
    return std::isfinite(e.timestamp) && std::isfinite(e.x) && std::isfinite(e.y);
}

// A little more than a ripple's life: the window scanned for live ripples starts here,
// and the exact age test decides.
constexpr double kRippleWindow = kClickRippleDuration + 1e-6;

// How much of the way from a resting place to a sample is left u settle times away
// from the sample: all of it at u = 0, none from u = 1 on, the curve flat there.
double eased(double u) { return u < 1 ? (1 - u) * (1 - u) : 0.0; }

// left = 1 gives the sample, left = 0 the resting place.
Point settledBetween(Point place, Point sample, double left) {
    return Point{place.x + left * (sample.x - place.x), place.y + left * (sample.y - place.y)};
}

}  // namespace

std::shared_ptr<const CursorRenderer::Track> CursorRenderer::makeTrack(std::vector<CursorEvent> events,
                                                                       double videoHeight,
                                                                       CursorSmoothingPreset preset) {
    auto track = std::make_shared<Track>();
    // Removed before sorting: a NaN timestamp would break the ordering that is_sorted and
    // stable_sort rely on.
    events.erase(std::remove_if(events.begin(), events.end(), [](const CursorEvent& e) { return !isFinitePoint(e); }),
                 events.end());
    const auto earlier = [](const CursorEvent& a, const CursorEvent& b) { return a.timestamp < b.timestamp; };
    // A recorded list is nearly always in order already; the stable sort's buffer
    // would be a second copy of a long recording's events.
    if (!std::is_sorted(events.begin(), events.end(), earlier)) {
        // Stable, so events sharing a timestamp keep their recorded order.
        std::stable_sort(events.begin(), events.end(), earlier);
    }
    track->events = std::move(events);
    // Samples are made from the sorted list, so sample i belongs to event i; position() relies on
    // that pairing.
    track->smoothedSamples = smoothCursorEvents(track->events, preset, videoHeight);
    return track;
}

CursorRenderer::CursorRenderer(std::vector<CursorEvent> events, double videoHeight, CursorSettings settings,
                               std::vector<QImage> cursorImages, std::vector<CursorImageInfo> cursorImageInfos)
    : CursorRenderer(OverTrack{}, makeTrack(std::move(events), videoHeight, settings.smoothingPreset), videoHeight,
                     settings, std::move(cursorImages), std::move(cursorImageInfos)) {}

CursorRenderer CursorRenderer::overTrack(std::shared_ptr<const Track> track, double videoHeight,
                                         CursorSettings settings, std::vector<QImage> cursorImages,
                                         std::vector<CursorImageInfo> cursorImageInfos) {
    return CursorRenderer(OverTrack{}, std::move(track), videoHeight, settings, std::move(cursorImages),
                          std::move(cursorImageInfos));
}

CursorRenderer::CursorRenderer(OverTrack, std::shared_ptr<const Track> track, double videoHeight,
                               CursorSettings settings, std::vector<QImage> cursorImages,
                               std::vector<CursorImageInfo> cursorImageInfos)
    : track_(track ? std::move(track) : std::make_shared<const Track>()), videoHeight_(videoHeight),
      settings_(settings), cursorImages_(std::move(cursorImages)), cursorImageInfos_(std::move(cursorImageInfos)) {}

// Needs count >= 2 and timeAt(0) <= t < timeAt(count - 1); the loop keeps timeAt(lo) <= t <
// timeAt(hi) and returns the last index at or before t. E.g. times 0,1,2,3 and t = 1.5: lo 0, hi 3
// → mid 1 gives lo 1 → mid 2 gives hi 2, result 1.
template <typename TimeAt>
size_t CursorRenderer::bracket(size_t count, double t, TimeAt timeAt) {
    size_t lo = 0;
    size_t hi = count - 1;
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (timeAt(mid) <= t) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// The index of the first event at or after t, or the event count when there is none.
size_t CursorRenderer::firstEventAtOrAfter(double t) const {
    return static_cast<size_t>(std::lower_bound(events().begin(), events().end(), t,
                                                [](const CursorEvent& e, double time) { return e.timestamp < time; }) -
                               events().begin());
}

int CursorRenderer::cursorImageId(double t) const {
    const std::vector<CursorEvent>& events = this->events();
    if (events.empty()) return 0;
    // The negated test also sends a NaN t to the first event.
    if (!(t > events.front().timestamp)) return events.front().cursorImageId;
    if (t >= events.back().timestamp) return events.back().cursorImageId;
    // The image changes at an event's timestamp and holds until the next; it is not interpolated.
    return events[bracket(events.size(), t, [&events](size_t i) { return events[i].timestamp; })].cursorImageId;
}

std::optional<Point> CursorRenderer::rawPosition(double t) const {
    const std::vector<CursorEvent>& events = this->events();
    if (events.empty()) return std::nullopt;
    auto flipped = [this](const CursorEvent& e) { return Point{e.x, videoHeight_ - e.y}; };
    if (!(t > events.front().timestamp)) return flipped(events.front());
    if (t >= events.back().timestamp) return flipped(events.back());
    const size_t lo = bracket(events.size(), t, [&events](size_t i) { return events[i].timestamp; });
    const CursorEvent& a = events[lo];
    const CursorEvent& b = events[lo + 1];
    const double dt = b.timestamp - a.timestamp;
    // Two events at one timestamp would divide by zero; the earlier stands.
    if (!(dt > 0)) return flipped(a);
    // E.g. a at 1 s, x 100, and b at 2 s, x 200: t = 1.25 gives f = 0.25 and x = 125.
    const double f = (t - a.timestamp) / dt;
    return Point{a.x + f * (b.x - a.x), videoHeight_ - (a.y + f * (b.y - a.y))};
}

std::optional<Point> CursorRenderer::position(double t) const {
    const auto& s = smoothedSamples();
    const std::optional<CursorSpring> spring = cursorSpring(settings_.smoothingPreset);
    // restingPlace(i) reads event i for sample i, so the smoothed path is only followed when the
    // counts match.
    if (s.empty() || !spring || s.size() != events().size()) return rawPosition(t);
    // Where the pointer stood at sample i: its event's recorded place, y up.
    const auto restingPlace = [this](size_t i) { return Point{events()[i].x, videoHeight_ - events()[i].y}; };
    const auto sample = [&s](size_t i) { return Point{s[i].x, s[i].y}; };
    const double settle = settleSeconds(*spring);
    // Before the first sample the pointer rests where it is first seen, and after the
    // last where it is seen last: the cursor settles there.
    if (!(t > s.front().timestamp)) {
        // At the first sample's time u = 0 and the sample is shown; one settle before it the
        // resting place. E.g. settle 0.2 and t 0.1 before: u = 0.5, left 0.25, a quarter of the
        // way from the place to the sample.
        return settledBetween(restingPlace(0), sample(0), eased((s.front().timestamp - t) / settle));
    }
    if (t >= s.back().timestamp) {
        const size_t last = s.size() - 1;
        // The mirror of the start: the cursor leaves the last sample and comes to rest on the last
        // event's place.
        return settledBetween(restingPlace(last), sample(last), eased((t - s.back().timestamp) / settle));
    }
    const size_t lo = bracket(s.size(), t, [&s](size_t i) { return s[i].timestamp; });
    const double dt = s[lo + 1].timestamp - s[lo].timestamp;
    // Samples at one timestamp show the earlier.
    if (!(dt > 0)) return sample(lo);
    // A gap of kRestGap or more counts as a rest.
    if (dt >= kRestGap) {
        // A rest: the cursor settles from the sample where it began onto the place,
        // stays, and leaves for the next sample only in the last stretch.
        const double span = std::min(settle, dt / 2);
        const Point place = restingPlace(lo);
        const double leaving = eased((t - s[lo].timestamp) / span);
        const double coming = eased((s[lo + 1].timestamp - t) / span);
        // E.g. place (0,0), s[lo] at (10,0), span 0.2: 0.1 s after s[lo] leaving is 0.25, x = 2.5,
        // and coming is 0 until 0.2 s before s[lo + 1].
        return Point{place.x + leaving * (s[lo].x - place.x) + coming * (s[lo + 1].x - place.x),
                     place.y + leaving * (s[lo].y - place.y) + coming * (s[lo + 1].y - place.y)};
    }
    const double f = (t - s[lo].timestamp) / dt;
    return Point{s[lo].x + f * (s[lo + 1].x - s[lo].x), s[lo].y + f * (s[lo + 1].y - s[lo].y)};
}

// True when image number n is drawn as the arrow: it has no image (a file that
// could not be read), or its description could not be read.
bool CursorRenderer::drawsArrowFor(int n) const {
    // A missing description alone does not force the arrow.
    if (n < 0 || static_cast<size_t>(n) >= cursorImages_.size() || cursorImages_[n].isNull()) return true;
    return static_cast<size_t>(n) < cursorImageInfos_.size() && !cursorImageInfos_[n].isReadable;
}

Point CursorRenderer::hotspotFraction(int id) const {
    if (drawsArrowFor(id) || static_cast<size_t>(id) >= cursorImageInfos_.size()) return {};
    const CursorImageInfo& info = cursorImageInfos_[id];
    if (!info.hasDrawableSize() || !std::isfinite(info.hotspotX) || !std::isfinite(info.hotspotY)) return {};
    // On the image: a description made other than by metadata.json's reader may
    // place its hotspot anywhere.
    return Point{std::clamp(info.hotspotX / info.width, 0.0, 1.0), std::clamp(info.hotspotY / info.height, 0.0, 1.0)};
}

double CursorRenderer::checkedSide(double side) {
    // NaN, infinite, zero and negative sides all give 0; large ones stop at kMaxImageSide.
    if (!std::isfinite(side) || side <= 0) return 0;
    return std::min(side, kMaxImageSide);
}

QImage CursorRenderer::scaledCursorImage(int n, double h) {
    h = checkedSide(h);
    // One size is held per image number; a new height replaces it. Arrow results are not stored
    // here.
    if (auto cached = scaledCache_.find(n); cached != scaledCache_.end() && cached->second.size == h) {
        return cached->second.image;
    }
    if (drawsArrowFor(n)) {
        return arrowCursorImage(h);
    }
    const QImage& source = cursorImages_[n];
    double sourceW = source.width();
    double sourceH = source.height();
    // A drawable description sets the aspect ratio instead of the decoded pixels.
    if (static_cast<size_t>(n) < cursorImageInfos_.size() && cursorImageInfos_[n].hasDrawableSize()) {
        sourceW = cursorImageInfos_[n].width;
        sourceH = cursorImageInfos_[n].height;
    }
    if (!(sourceH > 0)) return arrowCursorImage(h);
    // E.g. a 32 x 48 source at h = 24 becomes 16 x 24.
    const double targetW = std::ceil(sourceW / sourceH * h);
    const double targetH = std::ceil(h);
    // h is already capped, but a very wide image can still push the width past kMaxImageSide.
    if (!(targetW >= 1) || !(targetH >= 1) || targetW > kMaxImageSide) return arrowCursorImage(h);
    QImage image = source.convertToFormat(kCompositeFormat)
                       .scaled(static_cast<int>(targetW), static_cast<int>(targetH), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    if (image.isNull()) return arrowCursorImage(h);
    scaledCache_[n] = {h, image};
    return image;
}

QImage CursorRenderer::arrowCursorImage(double h) {
    h = checkedSide(h);
    // A single arrow size is kept; drawing at another height rebuilds it.
    if (arrowCache_.size == h && !arrowCache_.image.isNull()) return arrowCache_.image;
    const QImage& arrow = systemArrowCursor();
    if (arrow.isNull() || h <= 0) return fallbackArrowImage(h);
    const double w = std::ceil(static_cast<double>(arrow.width()) / arrow.height() * h);
    const int targetH = static_cast<int>(std::ceil(h));
    if (!(w >= 1) || targetH < 1) return fallbackArrowImage(h);
    QImage image = arrow.scaled(static_cast<int>(w), targetH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull()) return fallbackArrowImage(h);
    arrowCache_ = {h, image};
    return image;
}

QImage CursorRenderer::fallbackArrowImage(double h) {
    h = checkedSide(h);
    // The outline is drawn on a 17 x 24 unit grid at h / 22 pixels per unit: h = 22 gives 17 x 24
    // pixels, h = 44 gives 34 x 48.
    const double u = h / 22;
    const int w = static_cast<int>(std::ceil(17 * u));
    const int ht = static_cast<int>(std::ceil(24 * u));
    if (w < 1 || ht < 1) return {};
    QImage image(w, ht, kCompositeFormat);
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    // The outline in design units from the image's top-left corner, y down: the
    // image's own row order, so no flip.
    static const QPointF kOutline[] = {{1, 1}, {1, 20}, {5.5, 15.5}, {10, 22}, {12.5, 20.5}, {8, 13.5}, {14, 13.5}};
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Repeating the first point and closing the subpath joins the tip to itself, so the miter join
    // applies there too.
    path.addPolygon(QPolygonF(std::begin(kOutline), std::end(kOutline)) << kOutline[0]);
    path.closeSubpath();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(u, u);
    painter.fillPath(path, Qt::white);
    QColor stroke(Qt::black);
    stroke.setAlphaF(0.85f);
    QPen pen(stroke, 1.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);  // the usual limit of vector drawing: the tip stays sharp
    painter.strokePath(path, pen);
    return image;
}

void CursorRenderer::setDrawingScale(double scale) {
    const double k = checkedDrawingScale(scale);
    // Only the circle and key-cap images depend on the scale; an unchanged scale keeps them.
    if (k == drawingScale_) return;
    drawingScale_ = k;
    circleCache_ = {};
    keyCapCache_ = {};
}

QImage CursorRenderer::circleCursorImage(double d) {
    d = checkedSide(d);
    if (circleCache_.size == d && !circleCache_.image.isNull()) return circleCache_.image;
    const int n = static_cast<int>(std::ceil(d));
    if (n < 1) return {};
    QImage image(n, n, kCompositeFormat);
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    const double k = drawingScale_;
    // The 2k inset on each side leaves room for the shadow, drawn k lower in image rows.
    const QRectF dot(2 * k, 2 * k, n - 4 * k, n - 4 * k);
    if (dot.width() > 0) {
        QColor white(Qt::white);
        white.setAlphaF(0.95f);
        // The shadow: the dot's shape at half its opacity in black, one pixel lower,
        // blurred by 3 (a shadow blur of b spreads like a Gaussian of b / 2).
        QImage shape(n, n, kCompositeFormat);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            QColor black(Qt::black);
            black.setAlphaF(0.5f * 0.95f);
            p.setBrush(black);
            p.drawEllipse(dot.translated(0, k));
        }
        ImageBlur blur;
        const QImage shadow = blur.blurToImage(shape, QRectF(0, 0, n, n), QRectF(0, 0, n, n), 1.5 * k);
        QPainter painter(&image);
        painter.drawImage(0, 0, shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(white);
        painter.drawEllipse(dot);
    }
    // An image with no dot is cached too, so a tiny size is not redrawn each frame.
    circleCache_ = {d, image};
    return image;
}

std::vector<CursorRenderer::ClickEffectState> CursorRenderer::clickEffects(double t) const {
    std::vector<ClickEffectState> effects;
    if (!settings_.showClickEffect || !std::isfinite(t)) return effects;
    // Starting just before a ripple's life from t and stopping past t keeps each frame's scan to
    // recent events.
    for (size_t i = firstEventAtOrAfter(t - kRippleWindow); i < events().size() && events()[i].timestamp <= t; ++i) {
        const CursorEvent& e = events()[i];
        const double age = t - e.timestamp;
        if (isClickEvent(e.eventType) && age >= 0 && age < kClickRippleDuration) {
            // Positions stay as recorded (y not flipped); progress runs 0..1. E.g. a click at 1.0
            // s seen at t = 1.175 gives 0.5.
            effects.push_back({Point{e.x, e.y}, age / kClickRippleDuration});
        }
    }
    return effects;
}

std::optional<CursorRenderer::FrameRipple> CursorRenderer::frameRipple(double t, const Rect& crop) const {
    if (!settings_.showClickEffect || !std::isfinite(t)) return std::nullopt;
    for (size_t i = firstEventAtOrAfter(t - kRippleWindow); i < events().size() && events()[i].timestamp <= t; ++i) {
        const CursorEvent& e = events()[i];
        const double age = t - e.timestamp;
        if (!isClickEvent(e.eventType) || !(age >= 0 && age < kClickRippleDuration)) continue;
        // Flipped to y up to compare with the crop; the first live click inside the half-open crop
        // wins.
        const Point q{e.x, videoHeight_ - e.y};
        if (q.x >= crop.minX() && q.x < crop.maxX() && q.y >= crop.minY() && q.y < crop.maxY()) {
            return FrameRipple{q, age / kClickRippleDuration};
        }
    }
    return std::nullopt;
}

PlacedImage CursorRenderer::clickEffectImage(Point centre, double progress, double baseRadius) {
    return ::clickEffectImage(centre, progress, baseRadius);
}

std::optional<PlacedImage> CursorRenderer::keystrokeOverlayImage(double t, double outputWidth, double outputHeight,
                                                                 double displayDuration) const {
    if (!settings_.showKeystrokes || !std::isfinite(t) || !std::isfinite(displayDuration) || displayDuration <= 0) {
        return std::nullopt;
    }
    // Newest first from t backwards, as far as the window and the cap count reach.
    std::vector<KeystrokeOverlay::Entry> entries;
    // One past the last event at or before t.
    size_t end =
        static_cast<size_t>(std::upper_bound(events().begin(), events().end(), t,
                                             [](double time, const CursorEvent& e) { return time < e.timestamp; }) -
                            events().begin());
    // Walks back from the newest, stopping at kMaxChips entries or at the first event older than
    // the window; `i-- > 0` also copes with end = 0.
    for (size_t i = end; i-- > 0 && entries.size() < static_cast<size_t>(KeystrokeOverlay::kMaxChips);) {
        const CursorEvent& e = events()[i];
        if (e.timestamp < t - displayDuration) break;
        // Only key-downs with a character, and only those whose display symbol is not empty,
        // become chips.
        if (e.eventType != CursorEventType::keyDown || !e.keyCharacter || e.keyCharacter->empty()) continue;
        std::string label = keystrokeDisplaySymbol(*e.keyCharacter);
        if (label.empty()) continue;
        entries.push_back({keystrokeModifierSymbols(e.keyModifiers), std::move(label), t - e.timestamp});
    }
    if (entries.empty()) return std::nullopt;
    // Reversed so the chips run oldest to newest.
    std::reverse(entries.begin(), entries.end());

    // The key holds every glyph, opacity and the output size; opacities change with age, so a
    // fading chip still redraws each frame.
    KeyCapCache key;
    key.outputWidth = outputWidth;
    key.outputHeight = outputHeight;
    for (const KeystrokeOverlay::Entry& entry : entries) {
        key.glyphs.push_back(entry.modSymbols);
        key.glyphs.push_back(entry.charLabel);
        key.opacities.push_back(KeystrokeOverlay::opacity(entry.age, displayDuration));
    }
    // An identical key reuses the last image instead of rendering again.
    if (keyCapCache_.image && key.glyphs == keyCapCache_.glyphs && key.opacities == keyCapCache_.opacities &&
        key.outputWidth == keyCapCache_.outputWidth && key.outputHeight == keyCapCache_.outputHeight) {
        return keyCapCache_.image;
    }
    // The drawing scale is not in the key; setDrawingScale clears this cache instead.
    key.image = KeystrokeOverlay::render(entries, outputWidth, outputHeight, displayDuration, settings_.keystrokeSize,
                                         drawingScale_, keyCapShadowCache_);
    keyCapCache_ = std::move(key);
    return keyCapCache_.image;
}
