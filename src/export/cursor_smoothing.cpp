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

double settleSeconds(const CursorSpring& spring) {
    // The slower root of m s^2 + c s + k: an underdamped spring decays at c / 2m, an
    // overdamped one more slowly.
    const double discriminant = spring.damping * spring.damping - 4 * spring.mass * spring.stiffness;
    const double rate = (spring.damping - std::sqrt(std::max(discriminant, 0.0))) / (2 * spring.mass);
    return 4 / rate;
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

// One pass from event `first` to event `last` (step +1 forwards, -1 backwards),
// giving each event's position to deliver(i, p) in pass order; interval(i) is the time
// between event i and the one the pass came from. Targets are read from the events
// as the pass goes: a long recording's track is not copied for it.
template <typename Target, typename Interval, typename Deliver>
void chase(Target target, const std::vector<CursorEvent>& events, const CursorSpring& spring, int first, int last,
           int step, Interval interval, Deliver deliver) {
    Vec p = target(first);
    Vec v;
    deliver(first, p);
    for (int i = first + step; i != last + step; i += step) {
        const Vec goal = target(i);
        const double dt = interval(i);
        if (dt > 0 && dt < kGap) {
            const int steps = std::max(static_cast<int>(std::ceil(dt / kMaxStep)), 1);
            const double h = dt / steps;
            for (int s = 0; s < steps; ++s) {
                const double ax = (spring.stiffness * (goal.x - p.x) - spring.damping * v.x) / spring.mass;
                const double ay = (spring.stiffness * (goal.y - p.y) - spring.damping * v.y) / spring.mass;
                v.x += h * ax;
                v.y += h * ay;
                p.x += h * v.x;
                p.y += h * v.y;
            }
            if (isClickEvent(events[i].eventType)) {
                p = goal;
                v = {};
            }
        } else {
            p = goal;
            v = {};
        }
        deliver(i, p);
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

    const auto target = [&](int i) { return Vec{events[i].x, videoHeight - events[i].y}; };
    // The forward pass's positions wait in the samples; the backward pass averages
    // its own into them.
    samples.resize(n);
    chase(
        target, events, *spring, 0, n - 1, +1, [&](int i) { return events[i].timestamp - events[i - 1].timestamp; },
        [&](int i, Vec p) {
            samples[i] = {events[i].timestamp, p.x, p.y};
        });
    chase(
        target, events, *spring, n - 1, 0, -1, [&](int i) { return events[i + 1].timestamp - events[i].timestamp; },
        [&](int i, Vec p) {
            samples[i].x = (samples[i].x + p.x) / 2;
            samples[i].y = (samples[i].y + p.y) / 2;
        });
    return samples;
}
