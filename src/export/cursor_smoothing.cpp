#include "export/cursor_smoothing.h"

#include <algorithm>
#include <cmath>

std::optional<CursorSpring> cursorSpring(CursorSmoothingPreset preset) {
    switch (preset) {
        case CursorSmoothingPreset::none: return std::nullopt;
        case CursorSmoothingPreset::slow: return CursorSpring{3, 20, 80};
        case CursorSmoothingPreset::medium: return CursorSpring{1.5, 26, 170};
        case CursorSmoothingPreset::fast: return CursorSpring{1, 34, 300};
        case CursorSmoothingPreset::rapid: return CursorSpring{0.6, 44, 500};
    }
    return std::nullopt;
}

bool isClickEvent(CursorEventType type) {
    return type == CursorEventType::leftClick || type == CursorEventType::rightClick ||
           type == CursorEventType::leftMouseDown;
}

namespace {

struct Vec {
    double x = 0;
    double y = 0;
};

constexpr double kMaxStep = 0.001;  // seconds per integration substep
constexpr double kGap = 1.0;        // an interval this long restarts the spring

// One pass from targets[first] to targets[last] (step +1 forwards, -1 backwards);
// interval(i) is the time between event i and the one the pass came from.
template <typename Interval>
void chase(const std::vector<Vec>& targets, const std::vector<bool>& clicks, const CursorSpring& spring,
           int first, int last, int step, Interval interval, std::vector<Vec>& out) {
    Vec p = targets[first];
    Vec v;
    out[first] = p;
    for (int i = first + step; i != last + step; i += step) {
        const Vec& target = targets[i];
        const double dt = interval(i);
        if (dt > 0 && dt < kGap) {
            const int steps = std::max(static_cast<int>(std::ceil(dt / kMaxStep)), 1);
            const double h = dt / steps;
            for (int s = 0; s < steps; ++s) {
                const double ax = (spring.stiffness * (target.x - p.x) - spring.damping * v.x) / spring.mass;
                const double ay = (spring.stiffness * (target.y - p.y) - spring.damping * v.y) / spring.mass;
                v.x += h * ax;
                v.y += h * ay;
                p.x += h * v.x;
                p.y += h * v.y;
            }
            if (clicks[i]) {
                p = target;
                v = {};
            }
        } else {
            p = target;
            v = {};
        }
        out[i] = p;
    }
}

}  // namespace

std::vector<SmoothedCursorSample> smoothCursorEvents(const std::vector<CursorEvent>& events,
                                                     CursorSmoothingPreset preset, double videoHeight) {
    const int n = static_cast<int>(events.size());
    std::vector<SmoothedCursorSample> samples;
    if (n == 0) return samples;
    samples.reserve(n);

    const std::optional<CursorSpring> spring = cursorSpring(preset);
    if (!spring) {
        for (const CursorEvent& e : events) samples.push_back({e.timestamp, e.x, videoHeight - e.y});
        return samples;
    }

    std::vector<Vec> targets(n);
    std::vector<bool> clicks(n);
    for (int i = 0; i < n; ++i) {
        targets[i] = {events[i].x, videoHeight - events[i].y};
        clicks[i] = isClickEvent(events[i].eventType);
    }
    std::vector<Vec> forward(n);
    std::vector<Vec> backward(n);
    chase(targets, clicks, *spring, 0, n - 1, +1,
          [&](int i) { return events[i].timestamp - events[i - 1].timestamp; }, forward);
    chase(targets, clicks, *spring, n - 1, 0, -1,
          [&](int i) { return events[i + 1].timestamp - events[i].timestamp; }, backward);
    for (int i = 0; i < n; ++i) {
        samples.push_back({events[i].timestamp, (forward[i].x + backward[i].x) / 2, (forward[i].y + backward[i].y) / 2});
    }
    return samples;
}
