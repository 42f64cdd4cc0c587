// Cost of painting the editor's timeline for a one-hour project with 300 zoom
// keyframes (each with a three-point curve) and 100 cuts, at 1600 x 240: a full
// paint, and one playhead advance of 1/30 s (new values, then the repaint of what
// changed), as the editor does 30 times a second while playing, and the first such
// advance after another change. Prints milliseconds; the headline, last, is the
// tick's share of a 1/30-s frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>

#include "editor_panels/timeline_view.h"
#include "bench_median.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

timeline::Values busyProject() {
    timeline::Values v;
    v.duration = 3600;
    v.videoSize = {1920, 1080};
    for (int i = 0; i < 300; ++i) {
        ZoomKeyframe k;
        k.timestamp = i * 12.0 + 1;
        k.endTime = k.timestamp + 8;
        k.transitionDuration = 1;
        k.rect = Rect(100, 100, 640, 360);
        for (int p = 0; p < 3; ++p) {
            ZoomCurvePoint point;
            point.time = k.timestamp + 2 + p * 2;
            point.zoomLevel = 1.5 + p;
            k.zoomCurve.push_back(point);
        }
        v.keyframes.push_back(k);
    }
    for (int i = 0; i < 100; ++i) v.trimState.cutSegments.push_back({Uuid::generate(), i * 36.0 + 10, i * 36.0 + 13});
    v.trimState.inPoint = 4;
    v.trimState.outPoint = 3590;
    v.selectedKeyframeID = v.keyframes[150].id;
    v.currentTime = 1200;
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    timeline::Values values = busyProject();
    TimelineView view;
    view.resize(1600, TimelineView::kHeight);
    view.setValues(values);
    view.show();
    QCoreApplication::processEvents();

    std::vector<double> full;
    for (int i = 0; i < 30; ++i) {
        const auto start = Clock::now();
        view.repaint();
        full.push_back(msSince(start));
    }

    std::vector<double> ticks;
    for (int i = 0; i < 300; ++i) {
        values.currentTime += 1.0 / 30;
        const auto start = Clock::now();
        view.setValues(values);
        QCoreApplication::sendPostedEvents(&view, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(view.window(), QEvent::UpdateRequest);
        ticks.push_back(msSince(start));
    }

    // The first tick after another change redraws the pictures of the unchanging
    // layers the ticks copy from.
    std::vector<double> firstTicks;
    for (int i = 0; i < 10; ++i) {
        values.selectedKeyframeID = values.keyframes[size_t(100 + i)].id;
        view.setValues(values);
        view.repaint();
        values.currentTime += 1.0 / 30;
        const auto start = Clock::now();
        view.setValues(values);
        QCoreApplication::sendPostedEvents(&view, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(view.window(), QEvent::UpdateRequest);
        firstTicks.push_back(msSince(start));
    }

    const double fullMs = median(full);
    const double tickMs = median(ticks);
    std::printf("full_paint_ms: %.3f\n", fullMs);
    std::printf("first_tick_after_change_ms: %.3f\n", median(firstTicks));
    std::printf("tick_paint_ms: %.3f\n", tickMs);
    std::printf("tick_share_of_frame: %.4f\n", tickMs / (1000.0 / 30));
    return 0;
}
