// Cost of one automatic zoom run over a synthetic hour of recorded input: the
// pointer moving at 60 events a second, bursts of clicks, scroll runs and typing
// runs, recorded at 1440 × 900 points for a 2880 × 1800 video. The run goes
// through AutoZoomService::analyze (copy, stable sort, segments, regions,
// keyframes) at intensity 0.5 and 1; the floor is the stable sort of a copy of
// the same events, measured in the same run. Prints milliseconds per recorded
// hour; the headline, last, is the slower of the two intensities (goal ≤ 100).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "editor/auto_zoom_service.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr double kHour = 3600;
constexpr double kScreenW = 1440, kScreenH = 900;

CursorEvent event(double t, double x, double y, CursorEventType type) {
    CursorEvent e;
    e.timestamp = t;
    e.x = x;
    e.y = y;
    e.eventType = type;
    return e;
}

// An hour of input, in time order as the tracker records it.
std::vector<CursorEvent> syntheticHour() {
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<CursorEvent> events;
    events.reserve(260000);
    double x = kScreenW / 2, y = kScreenH / 2, targetX = x, targetY = y;
    double nextActivity = 2;
    for (int tick = 0; tick < int(kHour * 60); ++tick) {
        const double t = tick / 60.0;
        // The pointer glides towards a target that changes every few seconds.
        if (unit(random) < 1.0 / 180) {
            targetX = unit(random) * kScreenW;
            targetY = unit(random) * kScreenH;
        }
        x += (targetX - x) * 0.08;
        y += (targetY - y) * 0.08;
        events.push_back(event(t, x, y, CursorEventType::move));
        if (t < nextActivity) continue;
        // Something happens every 3–15 s: a click burst, a scroll run or typing.
        const double kind = unit(random);
        if (kind < 0.5) {
            const int clicks = 1 + int(unit(random) * 4);
            for (int c = 0; c < clicks; ++c) {
                const double at = t + c * 0.4;
                events.push_back(event(at, x, y, CursorEventType::leftMouseDown));
                events.push_back(event(at + 0.08, x, y, CursorEventType::leftMouseUp));
            }
        } else if (kind < 0.75) {
            for (int s = 0; s < 20; ++s) events.push_back(event(t + s * 0.05, x, y, CursorEventType::scroll));
        } else {
            const int keys = 5 + int(unit(random) * 40);
            for (int k = 0; k < keys; ++k) events.push_back(event(t + k * 0.15, x, y, CursorEventType::keyDown));
        }
        nextActivity = t + 3 + unit(random) * 12;
    }
    // Bursts were appended ahead of the moves they overlap: keep the recorded order by time.
    std::stable_sort(events.begin(), events.end(),
                     [](const CursorEvent& a, const CursorEvent& b) { return a.timestamp < b.timestamp; });
    return events;
}

}  // namespace

int main() {
    const auto events = syntheticHour();
    AutoZoomService::Input input;
    input.events = events;
    input.videoSize = {2880, 1800};
    input.recordedScreenHeight = kScreenH;
    input.outputSize = {1920, 1080};
    input.duration = kHour;
    const AutoZoomService service;
    constexpr int kRounds = 5;

    // The floor: a stable sort of a copy, the one step every run must take.
    double sortMs = 1e300;
    for (int r = 0; r < kRounds; ++r) {
        const auto start = Clock::now();
        std::vector<CursorEvent> copy = events;
        std::stable_sort(copy.begin(), copy.end(),
                         [](const CursorEvent& a, const CursorEvent& b) { return a.timestamp < b.timestamp; });
        sortMs = std::min(sortMs, msSince(start));
        if (copy.size() != events.size()) return 1;
    }

    size_t keyframes = 0;
    double slowest = 0;
    for (double a : {0.5, 1.0}) {
        input.aggressiveness = a;
        double best = 1e300;
        for (int r = 0; r < kRounds; ++r) {
            const auto start = Clock::now();
            const auto result = service.analyze(input, {});
            best = std::min(best, msSince(start));
            keyframes = result.size();
        }
        std::printf("keyframes_a%.1f: %zu\n", a, keyframes);
        std::printf("autozoom_ms_a%.1f: %.2f\n", a, best);
        slowest = std::max(slowest, best);
    }
    std::printf("events: %zu\n", events.size());
    std::printf("keyframes: %zu\n", keyframes);
    std::printf("sort_floor_ms: %.2f\n", sortMs);
    std::printf("autozoom_ms_per_recorded_hour: %.2f\n", slowest);
    return 0;
}
