// Keyframe edits: adding, normalizing, updating and deleting keyframes and their zoom curves.
#include <algorithm>

#include "editor/editor_view_model.h"
#include "model/zoom_evaluation.h"

namespace {

// Stable, so keyframes with equal start times keep their relative order.
void sortKeyframes(std::vector<ZoomKeyframe>& keyframes) {
    std::ranges::stable_sort(keyframes,
                             [](const ZoomKeyframe& a, const ZoomKeyframe& b) { return a.timestamp < b.timestamp; });
}

// Stable, so curve points at the same time keep their existing order.
void sortCurve(std::vector<ZoomCurvePoint>& curve) {
    std::ranges::stable_sort(curve, [](const ZoomCurvePoint& a, const ZoomCurvePoint& b) { return a.time < b.time; });
}

// Linear search by id; the pointer stays valid only until the vector reallocates or is reordered.
ZoomKeyframe* findKeyframe(std::vector<ZoomKeyframe>& keyframes, const Uuid& id) {
    for (auto& keyframe : keyframes)
        if (keyframe.id == id) return &keyframe;
    return nullptr;
}

}  // namespace

void EditorViewModel::addKeyframe() {
    const double t = currentTime_;
    // No new keyframe where one already covers the playhead. Spans are half-open, so t equal to a
    // keyframe's endTime does not block it.
    for (const ZoomKeyframe& keyframe : project_.keyframes)
        if (keyframe.timestamp <= t && t < keyframe.endTime) return;
    const double W = videoSize_.width;
    const double H = videoSize_.height;
    // The new keyframe zooms to a centred 70% of the frame: for 1920x1080 that is 1344x756 at
    // (288, 162).
    const double w = W * 0.7;
    const double h = H * 0.7;
    ZoomKeyframe keyframe;
    keyframe.timestamp = t;
    // Two seconds long, cut at the video's end: at t = 9 with a duration of 10 it ends at 10.
    keyframe.endTime = duration_ < t + 2 ? duration_ : t + 2;
    keyframe.rect = Rect((W - w) * 0.5, (H - h) * 0.5, w, h);
    keyframe.transitionDuration = 0.5;
    keyframe.easingType = EasingType::easeInOut;
    changeProject([&](EditProject& p) {
        p.keyframes.push_back(keyframe);
        sortKeyframes(p.keyframes);
    });
    saveProject();
}

void EditorViewModel::addWaypoint(double x, double y) {
    if (!selectedKeyframeID_) return;
    // The pointer is used inside changeProject, which edits project_ in place and adds no
    // keyframe, so it stays valid.
    ZoomKeyframe* keyframe = findKeyframe(project_.keyframes, *selectedKeyframeID_);
    if (!keyframe) return;
    const double t = currentTime_;
    // The playhead must lie within the selected keyframe, both ends included; otherwise nothing is
    // added.
    if (keyframe->timestamp > t || t > keyframe->endTime) return;
    changeProject([&](EditProject&) {
        keyframe->waypoints.push_back({t, x, y});
        std::ranges::stable_sort(keyframe->waypoints,
                                 [](const ZoomWaypoint& a, const ZoomWaypoint& b) { return a.time < b.time; });
    });
    saveProject();
}

void EditorViewModel::normalizeKeyframes() {
    // Works on a copy, so project_ changes only through the one changeProject below, and only when
    // something changed.
    std::vector<ZoomKeyframe> keyframes = project_.keyframes;
    bool changed = false;
    // A negative endTime marks an open keyframe. It is closed at the next keyframe's start, or at
    // the duration for the last one: starts 2 and 5, both open, become 2–5 and 5–duration.
    const bool anyOpen =
        std::any_of(keyframes.begin(), keyframes.end(), [](const ZoomKeyframe& k) { return k.endTime < 0; });
    if (anyOpen) {
        changed = true;
        sortKeyframes(keyframes);
        for (size_t i = 0; i < keyframes.size(); ++i) {
            if (keyframes[i].endTime >= 0) continue;
            keyframes[i].endTime = i + 1 < keyframes.size() ? keyframes[i + 1].timestamp : duration_;
        }
    }
    const double V = videoSize_.width;
    for (ZoomKeyframe& keyframe : keyframes) {
        if (!keyframe.zoomCurve.empty()) continue;
        const double r = keyframe.rect.width();
        // A rect with no width, or one at least 99% as wide as the video, gets no curve; the
        // negated test also skips a NaN width.
        if (!(r > 0 && r < V * 0.99)) continue;
        // A ramp below zero shows as none, and one past half the span meets the other
        // in its middle: so held, the curve's times stay within the span, and finite.
        const double ramp =
            std::max(0.0, std::min(keyframe.transitionDuration, (keyframe.endTime - keyframe.timestamp) * 0.5));
        // Both points hold the zoom level that the rect's width gives. A span of 2–4 with a 0.5
        // transition puts them at 2.5 and 3.5; with a transition of 3 the ramp is held to 1, so
        // both sit at 3.
        const double zoom = zoomLevelForWidth(r, V);
        ZoomCurvePoint first;
        first.time = keyframe.timestamp + ramp;
        first.zoomLevel = zoom;
        ZoomCurvePoint second;
        second.time = keyframe.endTime - ramp;
        second.zoomLevel = zoom;
        keyframe.zoomCurve = {first, second};
        changed = true;
    }
    // When nothing changed there is no publish and no save, so normalized keyframes cause no
    // write.
    if (!changed) return;
    changeProject([&](EditProject& p) { p.keyframes = std::move(keyframes); });
    saveProject();
}

void EditorViewModel::addZoomCurvePoint(const Uuid& keyframeID, const ZoomCurvePoint& point) {
    ZoomKeyframe* keyframe = findKeyframe(project_.keyframes, keyframeID);
    if (!keyframe) return;
    changeProject([&](EditProject&) {
        keyframe->zoomCurve.push_back(point);
        sortCurve(keyframe->zoomCurve);
    });
    saveProject();
}

void EditorViewModel::updateZoomCurvePoint(const Uuid& keyframeID, const ZoomCurvePoint& point) {
    ZoomKeyframe* keyframe = findKeyframe(project_.keyframes, keyframeID);
    if (!keyframe) return;
    auto it = std::find_if(keyframe->zoomCurve.begin(), keyframe->zoomCurve.end(),
                           [&](const ZoomCurvePoint& p) { return p.id == point.id; });
    if (it == keyframe->zoomCurve.end()) return;
    // Unlike its sibling edits this does not save at once; the debounced autosave writes it.
    changeProject([&](EditProject&) {
        *it = point;
        sortCurve(keyframe->zoomCurve);
    });
}

void EditorViewModel::deleteZoomCurvePoint(const Uuid& keyframeID, const Uuid& pointID) {
    ZoomKeyframe* keyframe = findKeyframe(project_.keyframes, keyframeID);
    if (!keyframe) return;
    changeProject([&](EditProject&) {
        std::erase_if(keyframe->zoomCurve, [&](const ZoomCurvePoint& p) { return p.id == pointID; });
    });
    saveProject();
}

void EditorViewModel::updateKeyframe(const ZoomKeyframe& keyframe) {
    auto& keyframes = project_.keyframes;
    auto found =
        std::find_if(keyframes.begin(), keyframes.end(), [&](const ZoomKeyframe& k) { return k.id == keyframe.id; });
    if (found == keyframes.end()) return;
    const size_t index = size_t(found - keyframes.begin());
    ZoomKeyframe u = keyframe;
    const double s0 = u.timestamp;
    // Neighbours are looked up in a sorted copy; the result is written back at the keyframe's
    // stored index and the list is then re-sorted.
    std::vector<ZoomKeyframe> sorted = keyframes;
    sortKeyframes(sorted);
    // The nearest keyframe that starts earlier pushes the start to its end: a start of 3 after a
    // neighbour spanning 1–4 becomes 4.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        if (it->timestamp < s0 && it->id != u.id) {
            u.timestamp = std::max(s0, it->endTime);
            break;
        }
    }
    // The first keyframe that starts later caps the end: an end of 8 before a neighbour at 6
    // becomes 6.
    for (const ZoomKeyframe& other : sorted) {
        if (other.timestamp > u.timestamp && other.id != u.id) {
            u.endTime = std::min(u.endTime, other.timestamp);
            break;
        }
    }
    // Clamped only once a duration is known; while duration_ is 0 the times stay as given.
    if (duration_ > 0) {
        u.timestamp = std::clamp(u.timestamp, 0.0, duration_);
        u.endTime = std::clamp(u.endTime, 0.0, duration_);
    }
    // Squeezed by a neighbour, or moved past the video's end, the keyframe would end
    // before it starts and never show: the edit is refused, the keyframe stays.
    if (!(u.timestamp < u.endTime)) return;
    // Curve points outside the new span are dropped: a point at 7.5 goes when the end moves to 6.
    std::erase_if(u.zoomCurve,
                  [&](const ZoomCurvePoint& p) { return !(u.timestamp <= p.time && p.time <= u.endTime); });
    changeProject([&](EditProject& p) {
        p.keyframes[index] = std::move(u);
        sortKeyframes(p.keyframes);
    });
    saveProject();
}

void EditorViewModel::deleteKeyframe(const Uuid& keyframeID) {
    const bool present = findKeyframe(project_.keyframes, keyframeID) != nullptr;
    if (present)
        changeProject([&](EditProject& p) {
            std::erase_if(p.keyframes, [&](const ZoomKeyframe& k) { return k.id == keyframeID; });
        });
    // The selection is cleared and the project saved even when the id was not found.
    if (selectedKeyframeID_ == keyframeID) setSelectedKeyframeID(std::nullopt);
    saveProject();
}

void EditorViewModel::selectKeyframe(const std::optional<Uuid>& keyframeID) {
    setSelectedKeyframeID(keyframeID);
    if (!keyframeID) return;
    // Selecting a keyframe also moves the playhead to its start; a cleared or unknown id changes
    // only the selection.
    if (ZoomKeyframe* keyframe = findKeyframe(project_.keyframes, *keyframeID)) seek(keyframe->timestamp);
}

void EditorViewModel::clearKeyframes() {
    changeProject([](EditProject& p) { p.keyframes.clear(); });
    setSelectedKeyframeID(std::nullopt);
    saveProject();
}
