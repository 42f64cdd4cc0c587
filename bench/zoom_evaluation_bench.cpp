// Cost of the per-frame zoom evaluation and of moving recorded events to output
// time, for one minute of a 60 fps recording with a busy project: 30 zoom
// keyframes with curves and waypoints, 10 cuts and 6000 cursor events. The floor
// is the same frames evaluated on the one covering keyframe alone (no sort, no
// search), measured in the same run. Prints milliseconds per recorded minute;
// the headline, last, is the crop evaluation against its floor.
#include <chrono>
#include <cstdio>
#include <vector>

#include "model/trim_state.h"
#include "model/zoom_evaluation.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr double kMinute = 60, kFps = 60, W = 1920, H = 1080, kAspect = 16.0 / 9.0;

std::vector<ZoomKeyframe> busyKeyframes() {
    std::vector<ZoomKeyframe> list;
    // Stored newest first, so every call really sorts.
    for (int i = 29; i >= 0; --i) {
        ZoomKeyframe k;
        k.timestamp = i * 2.0;
        k.endTime = k.timestamp + 1.8;
        k.rect = Rect(100 + i * 20, 100 + i * 10, 960, 540);
        k.transitionDuration = 0.4;
        k.easingType = EasingType::spring;
        for (int p = 0; p < 4; ++p) {
            ZoomCurvePoint point;
            point.time = k.timestamp + p * 0.5;
            point.zoomLevel = 1.5 + p * 0.25;
            k.zoomCurve.push_back(point);
            k.waypoints.push_back({k.timestamp + 0.3 + p * 0.4, 600.0 + p * 50, 400.0 + p * 30});
        }
        list.push_back(k);
    }
    return list;
}

}  // namespace

int main() {
    const auto keyframes = busyKeyframes();
    const int frames = static_cast<int>(kMinute * kFps);
    double checksum = 0;

    auto start = Clock::now();
    for (int f = 0; f < frames; ++f) checksum += cropRect(keyframes, f / kFps, W, H, kAspect).size.width;
    const double cropMs = msSince(start);

    start = Clock::now();
    for (int f = 0; f < frames; ++f) {
        double t = f / kFps;
        const ZoomKeyframe& k = keyframes[29 - static_cast<int>(t / 2)];
        checksum += zoomLevel(k, t, W) + center(k, t).x;
    }
    const double floorMs = msSince(start);

    TrimState trim;
    trim.inPoint = 0.5;
    for (int i = 0; i < 10; ++i) trim.cutSegments.push_back(TimeRange{Uuid::generate(), 5.0 * i + 1, 5.0 * i + 2});
    start = Clock::now();
    for (int e = 0; e < 6000; ++e) checksum += outputTime(trim, e * 0.01, kMinute).value_or(0);
    const double eventsMs = msSince(start);

    std::printf("checksum: %.1f\n", checksum);
    std::printf("output_time_6000_events_ms: %.3f\n", eventsMs);
    std::printf("crop_rect_floor_ms_per_minute: %.3f\n", floorMs);
    std::printf("crop_rect_ms_per_minute: %.3f\n", cropMs);
    std::printf("crop_rect_vs_floor: %.2f\n", cropMs / (floorMs > 0 ? floorMs : 1e-9));
    return 0;
}
