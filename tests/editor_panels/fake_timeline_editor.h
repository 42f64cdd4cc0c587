// A small stand-in for the editor behind the timeline: it holds the values the
// editor publishes, applies the editor's rules for the nine timeline operations
// (seek does not clamp; the in point is at least 0 and drops an out point at or
// before it; the out point is limited to the duration and kept only after the in
// point; updateKeyframe fits the keyframe between its neighbours and drops curve
// points outside it; the curve stays sorted), logs every call as a line of text,
// and hands the new values back to the attached view, as the editor screen does.
//   FakeTimelineEditor editor;
//   editor.values.duration = 100;
//   TimelineView view;
//   editor.listenTo(view);
//   editor.attach(&view);
//   … drive the view …
//   EXPECT_EQ(editor.log, (Log{"seek 20", "select -"}));
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor_panels/timeline_view.h"

namespace timeline_test {

using Log = std::vector<std::string>;

inline std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Short names for ids in the log: the tests register theirs ("k1", "p6", "cut").
class IdNames {
public:
    void add(const Uuid& id, std::string name) { names_.push_back({id, std::move(name)}); }
    std::string operator()(const Uuid& id) const {
        for (const auto& [known, name] : names_)
            if (known == id) return name;
        return "new";
    }

private:
    std::vector<std::pair<Uuid, std::string>> names_;
};

class FakeTimelineEditor {
public:
    timeline::Values values;
    Log log;
    IdNames names;
    // Set by a test to react inside a callback (e.g. delete the dragged keyframe).
    std::function<void(const std::string& op)> afterCall;

    void attach(TimelineView* view) {
        view_ = view;
        publish();
    }

    // Receives the view's requests for as long as the view lives.
    void listenTo(TimelineView& view) {
        QObject::connect(&view, &TimelineView::seekRequested, [this](double t) {
            record("seek " + number(t));
            values.currentTime = t;
            done("seek");
        });
        QObject::connect(&view, &TimelineView::selectKeyframeRequested, [this](const std::optional<Uuid>& id) {
            record("select " + (id ? names(*id) : std::string("-")));
            values.selectedKeyframeID = id;
            if (id)
                if (ZoomKeyframe* k = find(*id)) values.currentTime = k->timestamp;
            done("select");
        });
        QObject::connect(&view, &TimelineView::trimInRequested, [this](double t) {
            record("trimIn " + number(t));
            const double in = t >= 0 ? t : 0;
            values.trimState.inPoint = in;
            if (values.trimState.outPoint && *values.trimState.outPoint <= in) values.trimState.outPoint.reset();
            done("trimIn");
        });
        QObject::connect(&view, &TimelineView::trimOutRequested, [this](double t) {
            record("trimOut " + number(t));
            const double out = t < values.duration ? t : values.duration;
            if (out > values.trimState.inPoint) values.trimState.outPoint = out;
            done("trimOut");
        });
        QObject::connect(&view, &TimelineView::removeCutRequested, [this](const Uuid& id) {
            record("removeCut " + names(id));
            std::erase_if(values.trimState.cutSegments, [&](const TimeRange& r) { return r.id == id; });
            done("removeCut");
        });
        QObject::connect(&view, &TimelineView::updateKeyframeRequested, [this](const ZoomKeyframe& k) {
            record("update " + names(k.id) + " " + number(k.timestamp) + ".." + number(k.endTime));
            updateKeyframe(k);
            done("update");
        });
        QObject::connect(&view, &TimelineView::addZoomCurvePointRequested,
                         [this](const Uuid& keyframeID, const ZoomCurvePoint& p) {
                             record("addPoint " + names(keyframeID) + " " + number(p.time) + " " + number(p.zoomLevel));
                             if (ZoomKeyframe* k = find(keyframeID)) {
                                 k->zoomCurve.push_back(p);
                                 sortCurve(*k);
                             }
                             done("addPoint");
                         });
        QObject::connect(&view, &TimelineView::updateZoomCurvePointRequested,
                         [this](const Uuid& keyframeID, const ZoomCurvePoint& p) {
                             record("updatePoint " + names(keyframeID) + " " + names(p.id) + " " + number(p.time) +
                                    " " + number(p.zoomLevel));
                             if (ZoomKeyframe* k = find(keyframeID))
                                 for (ZoomCurvePoint& q : k->zoomCurve)
                                     if (q.id == p.id) {
                                         q = p;
                                         sortCurve(*k);
                                         break;
                                     }
                             done("updatePoint");
                         });
        QObject::connect(&view, &TimelineView::deleteZoomCurvePointRequested,
                         [this](const Uuid& keyframeID, const Uuid& pointID) {
                             record("deletePoint " + names(keyframeID) + " " + names(pointID));
                             if (ZoomKeyframe* k = find(keyframeID))
                                 std::erase_if(k->zoomCurve, [&](const ZoomCurvePoint& p) { return p.id == pointID; });
                             done("deletePoint");
                         });
    }

    ZoomKeyframe* find(const Uuid& id) {
        for (ZoomKeyframe& k : values.keyframes)
            if (k.id == id) return &k;
        return nullptr;
    }

    void publish() {
        if (view_) view_->setValues(values);
    }

private:
    void record(std::string line) { log.push_back(std::move(line)); }

    void done(const std::string& op) {
        publish();
        if (afterCall) afterCall(op);
    }

    static void sortCurve(ZoomKeyframe& k) {
        std::stable_sort(k.zoomCurve.begin(), k.zoomCurve.end(),
                         [](const ZoomCurvePoint& a, const ZoomCurvePoint& b) { return a.time < b.time; });
    }

    void updateKeyframe(ZoomKeyframe u) {
        auto& list = values.keyframes;
        auto found = std::find_if(list.begin(), list.end(), [&](const ZoomKeyframe& k) { return k.id == u.id; });
        if (found == list.end()) return;
        std::vector<ZoomKeyframe> sorted = list;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const ZoomKeyframe& a, const ZoomKeyframe& b) { return a.timestamp < b.timestamp; });
        const double s0 = u.timestamp;
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
            if (it->timestamp < s0 && it->id != u.id) {
                u.timestamp = std::max(s0, it->endTime);
                break;
            }
        for (const ZoomKeyframe& other : sorted)
            if (other.timestamp > u.timestamp && other.id != u.id) {
                u.endTime = std::min(u.endTime, other.timestamp);
                break;
            }
        std::erase_if(u.zoomCurve,
                      [&](const ZoomCurvePoint& p) { return !(u.timestamp <= p.time && p.time <= u.endTime); });
        *found = std::move(u);
        std::stable_sort(list.begin(), list.end(),
                         [](const ZoomKeyframe& a, const ZoomKeyframe& b) { return a.timestamp < b.timestamp; });
    }

    TimelineView* view_ = nullptr;
};

}  // namespace timeline_test
