// Trims and cuts.
#include <algorithm>

#include "editor/editor_view_model.h"

void EditorViewModel::setTrimIn(double seconds) {
    const double in = seconds >= 0 ? seconds : 0;  // not a number gives 0 too
    changeProject([&](EditProject& p) {
        p.trimState.inPoint = in;
        if (p.trimState.outPoint && *p.trimState.outPoint <= in) p.trimState.outPoint.reset();
    });
    saveProject();
}

void EditorViewModel::setTrimOut(double seconds) {
    const double out = seconds < duration_ ? seconds : duration_;
    if (!(out > project_.trimState.inPoint)) return;
    changeProject([&](EditProject& p) { p.trimState.outPoint = out; });
    saveProject();
}

void EditorViewModel::toggleCutMarking() {
    if (isMarkingCut_ && cutStartMarker_) {
        const double m = *cutStartMarker_;
        const double c = currentTime_;
        TimeRange cut;
        cut.start = std::min(m, c);
        cut.end = std::max(m, c);
        setMarking(false, std::nullopt);
        if (cut.end - cut.start > kShortestCut) {
            changeProject([&](EditProject& p) {
                p.trimState.cutSegments.push_back(cut);
                p.trimState.cutSegments = mergeCutSegments(p.trimState.cutSegments);
            });
            saveProject();
        }
        return;
    }
    setMarking(true, currentTime_);
}

void EditorViewModel::cancelCutMarking() { setMarking(false, std::nullopt); }

void EditorViewModel::removeCut(const Uuid& cutID) {
    const auto& cuts = project_.trimState.cutSegments;
    if (std::any_of(cuts.begin(), cuts.end(), [&](const TimeRange& r) { return r.id == cutID; }))
        changeProject([&](EditProject& p) {
            std::erase_if(p.trimState.cutSegments, [&](const TimeRange& r) { return r.id == cutID; });
        });
    saveProject();
}

void EditorViewModel::resetTrim() {
    changeProject([](EditProject& p) { p.trimState = TrimState{}; });
    setMarking(false, std::nullopt);
    saveProject();
}

double EditorViewModel::effectiveDuration() const {
    double total = 0;
    for (const TimeRange& range : keptRanges(project_.trimState, duration_)) total += range.end - range.start;
    return total;
}

std::vector<TimeRange> EditorViewModel::mergeCutSegments(const std::vector<TimeRange>& segments) {
    return ::mergeCutSegments(segments);
}
