// The drawn cursor comes to rest where the pointer rested: frames composed the
// export's way from cursor events laid out as the tracker records them, with and
// without the place it records again where a rest ends (takes made before it did).

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "../ui/qt_test_app.h"
#include "cursor_events.h"
#include "export/frame_composer_factory.h"
#include "model/edit_project.h"

namespace cursor_rest {

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr double kThrottle = 0.016;  // the tracker's spacing of moves

struct Place {
    double x = 0;
    double y = 0;
};

// A take as the tracker records it: the pointer rests, goes to the next place and
// rests there, and so on. `recordsRestEnds`: the place is recorded again by the last
// reading that still showed it, before the pointer leaves, and at the stop.
struct Take {
    std::vector<CursorEvent> events;
    std::vector<double> midRests;  // the middle of each rest after a move
    std::vector<Place> restPlaces;
};

// Where a hand's move from `a` to `b` is a fraction f of its time in (minimum jerk).
Place handAt(Place a, Place b, double f) {
    const double s = f * f * f * (10 - 15 * f + 6 * f * f);
    return {std::round(a.x + s * (b.x - a.x)), std::round(a.y + s * (b.y - a.y))};
}

Take recordedTake(const std::vector<Place>& places, double moveSeconds, double restSeconds, bool recordsRestEnds) {
    Take take;
    double t = 0.5;  // the first move starts here, after the pointer rested since the start
    if (recordsRestEnds) take.events.push_back(event(t - kThrottle, places[0].x, places[0].y));
    for (std::size_t i = 1; i < places.size(); ++i) {
        // Moves every 16 ms while the pointer goes; a jump is one move.
        const int steps = moveSeconds > 0 ? static_cast<int>(std::ceil(moveSeconds / kThrottle)) : 1;
        for (int k = 1; k <= steps; ++k) {
            const Place p = moveSeconds > 0 ? handAt(places[i - 1], places[i], double(k) / steps) : places[i];
            take.events.push_back(event(t + (k - 1) * kThrottle, p.x, p.y));
        }
        const double restStart = t + (steps - 1) * kThrottle;
        t = restStart + restSeconds;
        take.midRests.push_back(restStart + restSeconds / 2);
        take.restPlaces.push_back(places[i]);
        if (recordsRestEnds) take.events.push_back(event(t - kThrottle, places[i].x, places[i].y));
    }
    return take;
}

EditProject projectOf(std::vector<CursorEvent> events) {
    EditProject project;
    project.outputSettings.resolution = Size{double(kWidth), double(kHeight)};
    project.appearanceSettings.backgroundStyle = BackgroundStyle::solidBlack;
    project.appearanceSettings.padding = 0;
    project.appearanceSettings.cornerRadius = 0;
    project.appearanceSettings.shadowEnabled = false;
    project.cursorSettings.showCursor = true;
    project.cursorSettings.cursorStyle = CursorStyle::circle;
    project.cursorSettings.cursorSize = 24;
    project.cursorSettings.showClickEffect = false;
    project.cursorSettings.showKeystrokes = false;
    project.cursorSettings.smoothingPreset = CursorSmoothingPreset::medium;
    project.cursorEvents = std::move(events);
    project.videoHeight = kHeight;
    return project;
}

// The drawn dot's centre in a frame composed at `t`, in output pixels from the top
// left: the mean of its bright pixels over the black screen.
std::optional<Place> drawnCursorAt(const EditProject& project, double t) {
    FrameComposerSetup setup;
    setup.sourceSize = Size{double(kWidth), double(kHeight)};
    setup.outputSize = Size{double(kWidth), double(kHeight)};
    setup.sourceDuration = 60;
    ExportFrameComposer composer = makeFrameComposer(project, setup);
    QImage screen(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::black);
    QImage frame;
    composer.compose(frame, screen, t, std::nullopt);
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
    double sx = 0, sy = 0, count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (qGreen(line[x]) < 160) continue;
            sx += x;
            sy += y;
            ++count;
        }
    }
    if (count == 0) return std::nullopt;
    return Place{sx / count, sy / count};
}

// How far the cursor drawn at mid-rest lies from where a click at the resting place,
// at that moment, draws it: a click puts the smoothed cursor on its place.
std::vector<double> midRestDistances(const Take& take) {
    std::vector<double> distances;
    const EditProject drawn = projectOf(take.events);
    for (std::size_t r = 0; r < take.midRests.size(); ++r) {
        std::vector<CursorEvent> clicked = take.events;
        clicked.push_back(
            event(take.midRests[r], take.restPlaces[r].x, take.restPlaces[r].y, CursorEventType::leftMouseDown));
        const std::optional<Place> at = drawnCursorAt(drawn, take.midRests[r]);
        const std::optional<Place> click = drawnCursorAt(projectOf(std::move(clicked)), take.midRests[r]);
        EXPECT_TRUE(at && click) << "no cursor drawn in rest " << r + 1;
        distances.push_back(at && click ? std::hypot(at->x - click->x, at->y - click->y) : 1e9);
    }
    return distances;
}

const std::vector<Place> kPlaces = {{80, 80},   {700, 120}, {200, 450}, {850, 470}, {480, 60},
                                    {120, 300}, {620, 300}, {300, 160}, {900, 420}};

TEST(CursorRest, TheDrawnCursorSettlesWhereThePointerRests) {
    qtTestApp();
    struct Case {
        const char* name;
        double moveSeconds;  // 0: a jump
        double restSeconds;
        bool recordsRestEnds;
    };
    const Case cases[] = {
        {"hand moves, 1.5 s rests", 0.45, 1.5, true},
        {"jumps, 0.7 s rests", 0, 0.7, true},
        {"hand moves, 1.5 s rests, recorded without rest ends", 0.45, 1.5, false},
        {"jumps, 0.7 s rests, recorded without rest ends", 0, 0.7, false},
    };
    for (const Case& c : cases) {
        const Take take = recordedTake(kPlaces, c.moveSeconds, c.restSeconds, c.recordsRestEnds);
        const std::vector<double> distances = midRestDistances(take);
        ASSERT_EQ(distances.size(), kPlaces.size() - 1);
        for (std::size_t r = 0; r < distances.size(); ++r) {
            EXPECT_LE(distances[r], 3.0) << c.name << ": rest " << r + 1 << " drawn " << distances[r]
                                         << " px from its place";
        }
    }
}

// Before the first move and after the last one (the stop) the pointer rests too.
TEST(CursorRest, TheCursorRestsBeforeTheFirstMoveAndAfterTheLast) {
    qtTestApp();
    for (const bool recordsRestEnds : {true, false}) {
        const Take take = recordedTake(kPlaces, 0.45, 1.5, recordsRestEnds);
        const EditProject project = projectOf(take.events);
        const double lastTime = take.events.back().timestamp;
        const struct {
            const char* name;
            double t;
            Place place;
        } moments[] = {{"before the first move", 0.1, kPlaces.front()},
                       {"a second after the last", lastTime + 1, kPlaces.back()}};
        for (const auto& m : moments) {
            std::vector<CursorEvent> clicked = take.events;
            clicked.push_back(event(m.t, m.place.x, m.place.y, CursorEventType::leftMouseDown));
            const std::optional<Place> at = drawnCursorAt(project, m.t);
            const std::optional<Place> click = drawnCursorAt(projectOf(std::move(clicked)), m.t);
            ASSERT_TRUE(at && click) << m.name;
            EXPECT_LE(std::hypot(at->x - click->x, at->y - click->y), 3.0)
                << m.name << (recordsRestEnds ? "" : ", recorded without rest ends");
        }
    }
}

}  // namespace cursor_rest
