/*
 * Drives a TimelineView over a FakeTimelineEditor with real Qt mouse, context-menu and paint
 * events. It checks the editor calls the view logs, the drag state it exposes, its cursors and the
 * pixels it paints. The Timeline fixture builds known values and registers names so logged ids
 * read as k1, p1 or cut, then attaches a view sized so one second is 10 points. Tests change
 * editor.values and call publish to hand the view a new state. Several save grabs of named states
 * through saveGrab.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "../ui/widget_test_support.h"
#include "editor_panels/timeline_view.h"
#include "fake_timeline_editor.h"
#include "timeline_test_values.h"
#include "ui/destructive_menu.h"
#include "ui/theme.h"

using namespace timeline_test;

namespace {

// The view is 1032 wide: the tracks are 1000 pt, and with 100 s each second is
// 10 pt. The keyframe track's middle is y 75; the curve track starts at y 130.
constexpr int kWidth = 1032;
// 21 points of ruler and separator plus half the 109-pt keyframe track is 75.5, truncated to 75.
constexpr int kKeyframeY = 75;
int xAt(double t) { return int(16 + t * 10); }
// The widget y of a zoom level on the curve track (110 tall, levels 1…6).
int yAtLevel(double z) { return int(130 + 98 * (1 - (z - 1) / 5) + 6 + 0.5); }

// Sent straight to the widget with no button held, so the view sees a plain move rather than part
// of a drag.
void hover(QWidget& w, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, w.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
}

// Builds any mouse event with its button and held buttons spelled out. This replays Qt's two
// double-click orders and a right press during a left drag.
void sendMouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, w.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// A timeline over a fake editor: two keyframes (k1 10–20 s with a point p1 at
// 15 s, level 3.5; k2 30–40 s), one cut 60–70 s, nothing trimmed.
struct Timeline {
    // The fake's log holds one text line per call from the view, with ids written as the names
    // registered in the constructor. values holds what publish passes to the view.
    FakeTimelineEditor editor;
    // Held by pointer so a test can destroy the view, or hand it to a parent, in the middle of a
    // drag.
    std::unique_ptr<TimelineView> view;
    // Ids of the fixture's keyframes, point and cut, for comparing with drag state and for
    // building expected logs.
    Uuid k1, k2, p1, cut;

    // uiTestApp runs before any widget is made. Names are registered and values set before the
    // view exists. The view is then created, listened to, sized to 1032 by its fixed height,
    // attached and shown, in that order.
    Timeline() {
        uiTestApp();
        ZoomKeyframe a = keyframe(10, 20, 1), b = keyframe(30, 40, 1);
        a.zoomCurve = {point(15, 3.5)};
        k1 = a.id;
        k2 = b.id;
        p1 = a.zoomCurve[0].id;
        TimeRange c{Uuid::generate(), 60, 70};
        cut = c.id;
        editor.names.add(k1, "k1");
        editor.names.add(k2, "k2");
        editor.names.add(p1, "p1");
        editor.names.add(cut, "cut");
        editor.values.duration = 100;
        editor.values.keyframes = {a, b};
        editor.values.trimState.cutSegments = {c};
        view = std::make_unique<TimelineView>();
        editor.listenTo(*view);
        view->resize(kWidth, TimelineView::kHeight);
        editor.attach(view.get());
        view->show();
    }
    // Detaches the view before the members go. The view, declared after the editor, is destroyed
    // before it.
    ~Timeline() { editor.attach(nullptr); }

    QImage image() { return view->grab().toImage(); }
};

// The sum of the absolute red, green and blue differences, from 0 to 765. Alpha is ignored.
int colourDistance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST(TimelineView, IsFixedHeightWithoutFocusAndTakesTheTrackWidthFromItsWidth) {
    Timeline t;
    // 240 tall and without keyboard focus. 1032 − 2 × 16 leaves 1000 for the tracks.
    EXPECT_EQ(t.view->height(), 240);
    EXPECT_EQ(t.view->focusPolicy(), Qt::NoFocus);
    EXPECT_DOUBLE_EQ(t.view->trackWidth(), 1000);
    // So narrow that the tracks have no width: nothing to press, nothing called.
    t.view->resize(32, 240);
    EXPECT_DOUBLE_EQ(t.view->trackWidth(), 0);
    QTest::mouseClick(t.view.get(), Qt::LeftButton, {}, QPoint(16, kKeyframeY));
    QTest::mouseClick(t.view.get(), Qt::LeftButton, {}, QPoint(16, 200));
    // Neither click, on the keyframe track or the curve track, reaches the editor.
    EXPECT_EQ(t.editor.log, (Log{}));
    t.view->repaint();  // paints without dividing by the width
}

TEST(TimelineView, DragsCallBackInOrderAndSeekAgainAfterTheRelease) {
    struct Case {
        const char* name;
        QPoint press;
        std::vector<QPoint> moves;
        Log expected;
    } cases[] = {
        {"keyframe track background: seek and clear on every move, clamped",
         {xAt(55), kKeyframeY},
         {{xAt(-5), kKeyframeY}, {xAt(150), kKeyframeY}},
         {"seek 55", "select -", "seek 0", "select -", "seek 100", "select -"}},
        {"a press on a cut seeks too", {xAt(65), kKeyframeY}, {}, {"seek 65", "select -"}},
        {"out handle: never seeks",
         {xAt(100), kKeyframeY},
         {{xAt(80), kKeyframeY}, {xAt(120), 200}},
         {"trimOut 80", "trimOut 100"}},
        {"in handle: clamped at 0",
         {xAt(0), kKeyframeY},
         {{xAt(25), kKeyframeY}, {xAt(-9), 0}},
         {"trimIn 25", "trimIn 0"}},
        {"end edge: at most the duration",
         {xAt(40), kKeyframeY},
         {{xAt(45), kKeyframeY}, {xAt(150), kKeyframeY}},
         {"update k2 30..45", "update k2 30..100"}},
        {"end edge: at least 0.1 s after the start",
         {xAt(40), kKeyframeY},
         {{xAt(20), kKeyframeY}},
         {"update k2 30..30.1"}},
        {"start edge: from the stored keyframe each time",
         {xAt(30), kKeyframeY},
         {{xAt(25), kKeyframeY}, {xAt(15), kKeyframeY}, {xAt(35), kKeyframeY}},
         {"update k2 25..40", "update k2 15..40", "update k2 35..40"}},
        {"an edge needs a point of movement", {xAt(40), kKeyframeY}, {}, {}},
        {"a bar press that moves seeks from its first move",
         {xAt(15), kKeyframeY},
         {{xAt(15) + 3, kKeyframeY}, {xAt(17), kKeyframeY}},
         {"seek 15.3", "select -", "seek 17", "select -"}},
        {"a bar click that shakes a point seeks, then still selects",
         {xAt(15), kKeyframeY},
         {{xAt(15) + 1, kKeyframeY}},
         {"seek 15.1", "select -", "select k1"}},
        {"curve background: seeks only", {xAt(55), 200}, {{xAt(57), 200}}, {"seek 55", "seek 57"}},
        {"a lane press that moves seeks instead", {xAt(35), 220}, {{xAt(37), 220}}, {"seek 37"}},
        {"point: held in the hold interval and levels 1…6, never seeks",
         {xAt(15), yAtLevel(3.5)},
         {{xAt(15) + 1, yAtLevel(3.5)}, {xAt(18), yAtLevel(3.5)}, {xAt(30), 100}, {0, 300}},
         {"updatePoint k1 p1 18 3.5", "updatePoint k1 p1 19 6", "updatePoint k1 p1 11 1"}},
    };
    // Each case gets a fresh timeline: the press, the moves, then a release at the last move or,
    // with no moves, at the press. In the point case the 1-pt shake makes no call. The points at
    // 30 s with y 100 and at x 0 with y 300 clamp into the hold 11–19 s and levels 1–6, giving 19,
    // 6 and then 11, 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline t;
        QTest::mousePress(t.view.get(), Qt::LeftButton, {}, c.press);
        for (QPoint move : c.moves) QTest::mouseMove(t.view.get(), move);
        QTest::mouseRelease(t.view.get(), Qt::LeftButton, {}, c.moves.empty() ? c.press : c.moves.back());
        // Only the shaken bar click adds a call at the release, the select of k1 after its seek.
        // Every other release adds nothing.
        EXPECT_EQ(t.editor.log, c.expected);
        // Whatever was dragged, no drag state survives the release.
        EXPECT_FALSE(t.view->isDraggingTrimIn() || t.view->isDraggingTrimOut() || t.view->draggingEdge() ||
                     t.view->draggingCurvePointID());
        // Seeking works again.
        t.editor.log.clear();
        // y 30 lies in the keyframe track above the bars, so this click hits the background.
        QTest::mouseClick(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(52), 30));  // above the bars
        EXPECT_EQ(t.editor.log, (Log{"seek 52", "select -"}));
    }
}

TEST(TimelineView, DragStateLastsFromTheFirstChangeToTheRelease) {
    Timeline t;
    QTest::mousePress(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(100), kKeyframeY));
    // A press on the out handle at 100 s starts no drag. The first move that changes something
    // does.
    EXPECT_FALSE(t.view->isDraggingTrimOut());
    QTest::mouseMove(t.view.get(), QPoint(xAt(90), kKeyframeY));
    EXPECT_TRUE(t.view->isDraggingTrimOut());
    QTest::mouseRelease(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(90), kKeyframeY));
    EXPECT_FALSE(t.view->isDraggingTrimOut());

    QTest::mousePress(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(40), kKeyframeY));
    QTest::mouseMove(t.view.get(), QPoint(xAt(42), kKeyframeY));
    ASSERT_TRUE(t.view->draggingEdge());
    // Pressing at 40 s, k2's end, makes a right-side drag of k2.
    EXPECT_EQ(*t.view->draggingEdge(), (TimelineView::DraggingEdge{TimelineView::DraggingEdge::Side::right, t.k2}));
    QTest::mouseRelease(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(42), kKeyframeY));
    EXPECT_FALSE(t.view->draggingEdge());
}

TEST(TimelineView, ClicksSelectBarsAndAddPointsOnce) {
    struct Case {
        const char* name;
        QPoint at;
        Log expected;
    } cases[] = {
        {"a bar selects", {xAt(15), kKeyframeY}, {"select k1"}},
        {"an edge's hit area beside the bar does not", {xAt(10) + 5, kKeyframeY}, {}},
        {"a lane adds a point", {xAt(13), yAtLevel(3.5)}, {"addPoint k1 13 3.5"}},
        {"a lane's ramp adds none", {xAt(10) + 5, yAtLevel(3.5)}, {}},
        {"a point handle adds none", {xAt(15), yAtLevel(3.5)}, {}},
    };
    // A press and release without movement. At xAt(10) + 5, 0.5 s into k1, the pointer is within
    // its start edge's hit area on the keyframe track and within its 1-s ramp on the curve track,
    // so it neither selects nor adds. 13 s lies in the hold 11–19 s.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline t;
        QTest::mouseClick(t.view.get(), Qt::LeftButton, {}, c.at);
        EXPECT_EQ(t.editor.log, c.expected);
    }
}

TEST(TimelineView, DoubleClicksActOnce) {
    // Qt delivers a double click either as press, release, double click, release
    // or with the second press before the double click.
    const std::vector<std::vector<QEvent::Type>> sequences = {
        {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease},
        {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress, QEvent::MouseButtonDblClick,
         QEvent::MouseButtonRelease},
    };
    struct Case {
        const char* name;
        QPoint at;
        Log expected;
    } cases[] = {
        {"bar", {xAt(15), kKeyframeY}, {"select k1"}},
        {"lane", {xAt(13), yAtLevel(3.5)}, {"addPoint k1 13 3.5"}},
    };
    for (const auto& sequence : sequences)
        for (const Case& c : cases) {
            // Five events mark the order in which the second press is delivered before the double
            // click.
            SCOPED_TRACE(std::string(c.name) + (sequence.size() == 5 ? ", second press delivered" : ""));
            Timeline t;
            // Releases carry no held button, and every other event holds the left one.
            for (QEvent::Type type : sequence)
                sendMouse(*t.view, type, c.at, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
            // Exactly one select or addPoint: the double click must not repeat the click's action.
            EXPECT_EQ(t.editor.log, c.expected);
        }
}

TEST(TimelineView, MenusActOnTheIdsUnderThePointer) {
    Timeline t;
    // A second cut at 75–85 s and a point p2 on k2 at 35 s, level 2, give each menu its own target
    // beside the fixture's.
    TimeRange second{Uuid::generate(), 75, 85};
    t.editor.names.add(second.id, "cut2");
    ZoomCurvePoint p2 = point(35, 2);
    t.editor.names.add(p2.id, "p2");
    t.editor.values.trimState.cutSegments.push_back(second);
    t.editor.find(t.k2)->zoomCurve = {p2};
    t.editor.publish();

    struct Case {
        QPoint at;
        QString title;
        std::string expected;
    } cases[] = {
        {{xAt(80), kKeyframeY}, "Restore Section", "removeCut cut2"},
        {{xAt(35), yAtLevel(2)}, "Delete Point", "deletePoint k2 p2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        t.editor.log.clear();
        QContextMenuEvent event(QContextMenuEvent::Mouse, c.at, t.view->mapToGlobal(c.at));
        QApplication::sendEvent(t.view.get(), &event);
        // The menu is looked up as a child of the view, so the view must parent it.
        QMenu* menu = t.view->findChild<QMenu*>();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), c.title);
        EXPECT_TRUE(DestructiveMenu::isDestructive(menu->actions()[0]));
        // Its text is drawn in the destructive red.
        const QImage shown = menu->grab().toImage();
        // Counts pixels within 40 of the theme's destructive colour. More than 20 shows the
        // action's text drawn in it.
        int red = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (colourDistance(shown.pixelColor(x, y), Theme::destructive()) < 40) ++red;
        EXPECT_GT(red, 20);
        saveGrab(*menu, "timeline", c.title == "Restore Section" ? "restore_section_menu" : "delete_point_menu");
        // Triggering the only action must call the editor once, with the id of what lay under the
        // pointer.
        menu->actions()[0]->trigger();
        menu->close();
        // The test waits until no QMenu child remains before reading the log, so the next case
        // finds only its own menu.
        ASSERT_TRUE(waitUntil([&] { return t.view->findChild<QMenu*>() == nullptr; }));
        EXPECT_EQ(t.editor.log, (Log{c.expected}));
    }
    // No menu on a bar or the background.
    for (QPoint at : {QPoint(xAt(15), kKeyframeY), QPoint(xAt(55), 200)}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, t.view->mapToGlobal(at));
        QApplication::sendEvent(t.view.get(), &event);
        EXPECT_EQ(t.view->findChild<QMenu*>(), nullptr);
    }
}

TEST(TimelineView, EdgeDragKeepsTheCurveItBeganWith) {
    Timeline t;
    ZoomKeyframe k = keyframe(2, 10, 0.5);
    ZoomCurvePoint six = point(6, 2), eight = point(8, 3);
    // k runs 2–10 s with 0.5-s ramps, so its hold is 2.5–9.5 s and holds the points at 6 and 8.
    k.zoomCurve = {six, eight};
    t.editor.names.add(k.id, "k");
    t.editor.values.keyframes = {k};
    t.editor.publish();
    auto curveTimes = [&] {
        std::vector<double> times;
        for (const ZoomCurvePoint& p : t.editor.find(k.id)->zoomCurve) times.push_back(p.time);
        return times;
    };

    // Pressing k's end edge at 10 s and dragging to 5 makes the hold 2.5–4.5, which lies outside
    // both points.
    QTest::mousePress(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(10), kKeyframeY));
    QTest::mouseMove(t.view.get(), QPoint(xAt(5), kKeyframeY));
    EXPECT_EQ(curveTimes(), (std::vector<double>{}));  // both outside 2..5 for now
    // Dragging back to 10 s restores both points. Each move filters the curve the drag began with,
    // not the one the last move stored.
    QTest::mouseMove(t.view.get(), QPoint(xAt(10), kKeyframeY));
    QTest::mouseRelease(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(10), kKeyframeY));
    EXPECT_EQ(curveTimes(), (std::vector<double>{6, 8}));

    // A second drag to 7 s (hold up to 6.5) keeps 6 and drops 8, and the release keeps that
    // result.
    QTest::mousePress(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(10), kKeyframeY));
    QTest::mouseMove(t.view.get(), QPoint(xAt(7), kKeyframeY));
    QTest::mouseRelease(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(7), kKeyframeY));
    EXPECT_EQ(curveTimes(), (std::vector<double>{6}));
    EXPECT_DOUBLE_EQ(t.editor.find(k.id)->endTime, 7);
}

TEST(TimelineView, DragsEndWhenTheirTargetVanishes) {
    struct Case {
        const char* name;
        QPoint press, move;
        std::string firstCall;
        std::function<void(Timeline&)> remove;
    } cases[] = {
        {"keyframe deleted during an edge drag",
         {xAt(40), kKeyframeY},
         {xAt(45), kKeyframeY},
         "update k2 30..45",
         [](Timeline& t) {
             std::erase_if(t.editor.values.keyframes, [&](const ZoomKeyframe& k) { return k.id == t.k2; });
         }},
        {"point deleted during a point drag",
         {xAt(15), yAtLevel(3.5)},
         {xAt(15), 136},
         "updatePoint k1 p1 15 6",
         [](Timeline& t) { t.editor.find(t.k1)->zoomCurve.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline t;
        bool removed = false;
        // afterCall runs after each logged call. The first time, it removes the drag's target and
        // publishes, so the target is gone in the middle of the drag.
        t.editor.afterCall = [&](const std::string&) {
            if (removed) return;
            removed = true;
            c.remove(t);
            t.editor.publish();
        };
        // The first move gives the one call: the edge to 45 s, or the point to y 136, the place of
        // the top level 6 (130 + 6).
        QTest::mousePress(t.view.get(), Qt::LeftButton, {}, c.press);
        QTest::mouseMove(t.view.get(), c.move);
        EXPECT_TRUE(removed);
        // The publish that removed the target must already have ended the drag.
        EXPECT_FALSE(t.view->draggingEdge() || t.view->draggingCurvePointID());
        // Further moves and the release then make no call, and the log keeps only the first one.
        QTest::mouseMove(t.view.get(), c.move + QPoint(20, 3));
        QTest::mouseRelease(t.view.get(), Qt::LeftButton, {}, c.move + QPoint(20, 3));
        EXPECT_EQ(t.editor.log, (Log{c.firstCall}));
    }
}

TEST(TimelineView, ALostReleaseEndsTheDrag) {
    struct Case {
        const char* name;
        std::function<void(TimelineView&)> interrupt;
    } cases[] = {
        {"hidden", [](TimelineView& v) { v.hide(); }},
        {"a move without the button", [](TimelineView& v) { hover(v, QPoint(xAt(70), kKeyframeY)); }},
        {"the right button pressed",
         [](TimelineView& v) {
             sendMouse(v, QEvent::MouseButtonPress, QPoint(xAt(70), kKeyframeY), Qt::RightButton,
                       Qt::LeftButton | Qt::RightButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline t;
        // A trim-out drag from 100 s to 90 s logs trimOut 90.
        QTest::mousePress(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(100), kKeyframeY));
        QTest::mouseMove(t.view.get(), QPoint(xAt(90), kKeyframeY));
        ASSERT_TRUE(t.view->isDraggingTrimOut());
        // Hiding, a move reported with no button, or a right press while the left is held must
        // each end the drag without a release.
        c.interrupt(*t.view);
        EXPECT_FALSE(t.view->isDraggingTrimOut());
        // Shown again, the move to 80 s and the release call nothing more.
        t.view->show();
        QTest::mouseMove(t.view.get(), QPoint(xAt(80), kKeyframeY));
        QTest::mouseRelease(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(80), kKeyframeY));
        EXPECT_EQ(t.editor.log, (Log{"trimOut 90"}));
    }
}

TEST(TimelineView, NothingIsCalledOnceDestroyedMidDrag) {
    // Pressed on a bar (a click in the making) and mid edge drag; destroyed alone
    // and with the parent that hides it first.
    struct Case {
        const char* name;
        QPoint press, move;
        bool withParent;
    } cases[] = {
        {"bar press", {xAt(15), kKeyframeY}, {xAt(15), kKeyframeY}, false},
        {"bar press, parent destroyed", {xAt(15), kKeyframeY}, {xAt(15), kKeyframeY}, true},
        {"edge drag, parent destroyed", {xAt(40), kKeyframeY}, {xAt(45), kKeyframeY}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline t;
        auto parent = std::make_unique<QWidget>();
        if (c.withParent) {
            // The view is reparented into a sized, shown parent, so destroying the parent takes
            // the view with it.
            t.view->setParent(parent.get());
            parent->resize(kWidth, TimelineView::kHeight);
            parent->show();
            t.view->show();
        }
        QTest::mousePress(t.view.get(), Qt::LeftButton, {}, c.press);
        if (c.move != c.press) QTest::mouseMove(t.view.get(), c.move);
        // Calls made so far are counted, including any from the press, and none may follow.
        const std::size_t calls = t.editor.log.size();
        // The editor is detached before destruction, as in the fixture's destructor.
        t.editor.attach(nullptr);
        if (c.withParent) {
            // release() gives up the pointer because the parent now owns and deletes the view.
            // Resetting both would delete it twice.
            t.view.release();
            parent.reset();
        } else {
            t.view.reset();
        }
        // Runs queued events, so anything posted before destruction would reach the log here.
        QCoreApplication::processEvents();
        EXPECT_EQ(t.editor.log.size(), calls);
        QWidget other;  // lets QTest forget the held button
        QTest::mouseRelease(&other, Qt::LeftButton);
    }
}

TEST(TimelineView, HoverLineShowsOnBothTracks) {
    Timeline t;
    const int x = xAt(55);
    const QImage before = t.image();
    hover(*t.view, QPoint(x, kKeyframeY));
    // hoverX is in track coordinates: 566 − 16 = 550.
    EXPECT_TRUE(t.view->isHovering());
    EXPECT_DOUBLE_EQ(t.view->hoverX(), 550);
    const QImage over = t.image();
    for (int y : {kKeyframeY, 200}) {
        SCOPED_TRACE(y);
        // The line changes the pixel under the pointer on both tracks but not the pixel 4 to its
        // right.
        EXPECT_GT(colourDistance(over.pixelColor(x, y), before.pixelColor(x, y)), 10);
        EXPECT_EQ(over.pixelColor(x + 4, y), before.pixelColor(x + 4, y));
    }
    saveGrab(*t.view, "timeline", "hovering");
    // Over the curve track it follows too; over the ruler it goes.
    hover(*t.view, QPoint(xAt(60), 200));
    EXPECT_DOUBLE_EQ(t.view->hoverX(), 600);
    // Over the ruler, at y 10, hovering stops but hoverX keeps its last value, and the line's
    // pixel returns to how it looked before.
    hover(*t.view, QPoint(xAt(60), 10));
    EXPECT_FALSE(t.view->isHovering());
    EXPECT_DOUBLE_EQ(t.view->hoverX(), 600);
    EXPECT_EQ(t.image().pixelColor(x, kKeyframeY), before.pixelColor(x, kKeyframeY));
}

TEST(TimelineView, CursorTable) {
    Timeline t;
    // An out point at 90 s puts a visible out bar inside the track.
    t.editor.values.trimState.outPoint = 90;
    t.editor.publish();
    struct Case {
        const char* name;
        QPoint at;
        Qt::CursorShape cursor;
    } cases[] = {
        {"visible out bar", {xAt(90) + 2, kKeyframeY}, Qt::SizeHorCursor},
        {"out hit area beside its bar", {xAt(90) + 6, kKeyframeY}, Qt::ArrowCursor},
        {"visible in bar inside the track", {xAt(0) + 2, kKeyframeY}, Qt::SizeHorCursor},
        {"visible edge", {xAt(10) + 1, kKeyframeY}, Qt::SizeHorCursor},
        {"edge hit area beside the edge", {xAt(10) + 5, kKeyframeY}, Qt::ArrowCursor},
        {"hold bar", {xAt(15), kKeyframeY}, Qt::ArrowCursor},
        {"point handle", {xAt(15) + 2, yAtLevel(3.5)}, Qt::OpenHandCursor},
        {"lane", {xAt(13), yAtLevel(3.5)}, Qt::ArrowCursor},
        {"ruler", {xAt(50), 10}, Qt::ArrowCursor},
    };
    // Only the visible handle bars and edges give the resize cursor. The wider hit areas beside
    // them, at +6 from the out point and +5 from k1's start, keep the arrow. A point handle gives
    // an open hand.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hover(*t.view, c.at);
        EXPECT_EQ(t.view->cursor().shape(), c.cursor);
    }
}

TEST(TimelineView, OnlyTheDraggedEdgeIsOpaque) {
    Timeline t;
    QTest::mousePress(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(40), kKeyframeY));
    QTest::mouseMove(t.view.get(), QPoint(xAt(45), kKeyframeY));
    QTest::mouseMove(t.view.get(), QPoint(xAt(45), 10));  // over the ruler: no hover line on the edge
    EXPECT_FALSE(t.view->isHovering());
    const QImage dragging = t.image();
    saveGrab(*t.view, "timeline", "edge_drag");
    const QColor accent = Theme::accent();
    // The dragged edge, now at 45 s, is drawn within 6 of the accent. The same keyframe's start
    // edge and another keyframe's edge stay over 60 away.
    EXPECT_LE(colourDistance(dragging.pixelColor(xAt(45), kKeyframeY), accent), 6);
    EXPECT_GT(colourDistance(dragging.pixelColor(xAt(30), kKeyframeY), accent), 60);  // the other edge: 50 %
    EXPECT_GT(colourDistance(dragging.pixelColor(xAt(10), kKeyframeY), accent), 60);  // another keyframe's
    QTest::mouseRelease(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(45), kKeyframeY));
    // After the release the moved edge is no longer drawn in full accent.
    EXPECT_GT(colourDistance(t.image().pixelColor(xAt(45), kKeyframeY), accent), 60);
}

// A narrow repaint (the playhead's or the hover line's strip) copies the layers
// that did not change from pictures of the tracks; after every kind of change it
// must show what a full paint shows. Each step repaints strips first (so stale
// pictures would show), then compares them with a full paint.
TEST(TimelineView, NarrowRepaintsMatchTheFullPaint) {
    Timeline t;
    t.editor.values.currentTime = 35;
    t.editor.values.selectedKeyframeID = t.k1;
    t.editor.values.trimState.outPoint = 90;
    t.editor.publish();
    // The image is filled with magenta, and only the region is painted, at its own place. Pixels
    // are compared only inside each strip, so what lies outside never counts.
    auto render = [&](const QRegion& region) {
        QImage image(t.view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        t.view->render(&image, region.boundingRect().topLeft(), region, {});
        return image;
    };
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // Steps run in order on one timeline, each keeping the state of those before. The edge drag's
    // button stays down until the narrower step releases it.
    const Step steps[] = {
        {"first paint", [] {}},
        {"time",
         [&] {
             t.editor.values.currentTime = 36.25;
             t.editor.publish();
         }},
        {"selection",
         [&] {
             t.editor.values.selectedKeyframeID = t.k2;
             t.editor.publish();
         }},
        {"keyframe moved",
         [&] {
             t.editor.find(t.k1)->endTime = 26;
             t.editor.publish();
         }},
        {"curve point moved",
         [&] {
             t.editor.find(t.k1)->zoomCurve[0].zoomLevel = 5;
             t.editor.publish();
         }},
        {"cut removed",
         [&] {
             t.editor.values.trimState.cutSegments.clear();
             t.editor.publish();
         }},
        {"trim",
         [&] {
             t.editor.values.trimState.inPoint = 12;
             t.editor.publish();
         }},
        {"cut being marked",
         [&] {
             t.editor.values.cutStartMarker = 31;
             t.editor.publish();
         }},
        {"hover", [&] { hover(*t.view, QPoint(xAt(24), kKeyframeY)); }},
        {"edge drag",
         [&] {
             t.editor.values.cutStartMarker.reset();
             t.editor.publish();
             QTest::mousePress(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(40), kKeyframeY));
             QTest::mouseMove(t.view.get(), QPoint(xAt(42), kKeyframeY));
         }},
        {"narrower",
         [&] {
             QTest::mouseRelease(t.view.get(), Qt::LeftButton, {}, QPoint(xAt(42), kKeyframeY));
             t.view->resize(kWidth - 200, TimelineView::kHeight);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // The playhead's x comes from the track's left and width, as the view places it. Strips
        // follow at 10 and 20 s (where k1's edges began), the hover at 24 s, k2's end at 40 s and
        // k1's middle at 15 s, each 40 wide and full height.
        const double playX = t.view->keyframeTrackRect().left() +
                             t.editor.values.currentTime / t.editor.values.duration * t.view->trackWidth();
        std::vector<QRect> strips;
        for (double x : {playX, double(xAt(10)), double(xAt(20)), double(xAt(24)), double(xAt(40)), double(xAt(15))})
            strips.emplace_back(int(x) - 20, 0, 40, TimelineView::kHeight);
        std::vector<QImage> narrow;
        for (const QRect& strip : strips) narrow.push_back(render(QRegion(strip)));
        const QImage full = render(QRegion(t.view->rect()));
        for (std::size_t i = 0; i < strips.size(); ++i) {
            int differing = 0;
            for (int y = strips[i].top(); y <= strips[i].bottom(); ++y)
                for (int x = strips[i].left(); x <= strips[i].right(); ++x) {
                    const int d = colourDistance(narrow[i].pixelColor(x, y), full.pixelColor(x, y));
                    // The played region ends at the playhead's whole pixel in a copy.
                    const bool besidePlayhead = std::abs(x + 0.5 - playX) <= 1;
                    // Outside the playhead's pixel any difference fails. Beside it, a difference
                    // up to 12 passes.
                    if (besidePlayhead ? d > 12 : d != 0) ++differing;
                }
            EXPECT_EQ(differing, 0) << "strip at x " << strips[i].left();
        }
    }

    // The regions the widget itself asks to repaint: replaying them over the last
    // full paint must give the full paint again. While a cut is being marked, the
    // playhead's small steps move one end of the dashed span.
    struct PaintRecorder : QObject {
        QRegion painted;
        // Adds up each paint event's region and returns false, so the view still paints.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } recorder;
    t.view->resize(kWidth, TimelineView::kHeight);
    // A cut is being marked from 31 s with the playhead at 40 s, after the view is back at full
    // width.
    t.editor.values.cutStartMarker = 31;
    t.editor.values.currentTime = 40;
    t.editor.publish();
    // screen starts as a full render, standing for what is shown before the steps.
    QImage screen = render(QRegion(t.view->rect()));
    t.view->repaint();  // nothing left to paint from before
    QCoreApplication::processEvents();
    // Installed only after the flush, so only the steps' own paints are recorded.
    t.view->installEventFilter(&recorder);
    for (int step = 1; step <= 8; ++step) {
        SCOPED_TRACE(step);
        recorder.painted = {};
        t.editor.values.currentTime = 40 + step * 0.1;  // one point to the right
        t.editor.publish();
        // The paint follows publish rather than happening inside it, so the test waits for a
        // recorded region.
        ASSERT_TRUE(waitUntil([&] { return !recorder.painted.isEmpty(); }));
        const QRegion painted = recorder.painted;
        EXPECT_LT(painted.boundingRect().width(), t.view->width() / 2);  // a strip, not the whole
        // Replaying only the asked region over the last screen must give the full paint pixel for
        // pixel. A part left out of the region, such as a stretch of the dashed span, would
        // differ.
        t.view->render(&screen, painted.boundingRect().topLeft(), painted, {});
        const QImage full = render(QRegion(t.view->rect()));
        int differing = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                if (screen.pixel(x, y) != full.pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0);
    }
    t.view->removeEventFilter(&recorder);
}

// A point handle is an 8-px accent disc whose white ring lies inside its edge,
// also where the point's place falls between pixels: it changes an 8 x 8 square
// of the picture and no more, and its outermost pixels are the ring's.
TEST(TimelineView, PointHandleIsEightPixelsWithItsRingInside) {
    Timeline t;
    // A flat curve at level 3; the middle point (35.25 s) lies at x 368.5, y 194.8.
    ZoomCurvePoint first = point(32, 3), middle = point(35.25, 3), last = point(38, 3);
    // A flat curve draws the same line with or without the middle point, so the only change is the
    // handle.
    t.editor.find(t.k2)->zoomCurve = {first, last};
    t.editor.publish();
    const QImage without = t.image();
    t.editor.find(t.k2)->zoomCurve = {first, middle, last};
    t.editor.publish();
    const QImage with = t.image();
    saveGrab(*t.view, "timeline", "point_handle");
    QRect changed;
    // Over the curve track between 33 and 37 s, each pixel that changed by more than 24 is merged
    // into one bounding rectangle.
    for (int y = 130; y < 240; ++y)
        for (int x = xAt(33); x < xAt(37); ++x)
            if (colourDistance(with.pixelColor(x, y), without.pixelColor(x, y)) > 24) changed |= QRect(x, y, 1, 1);
    // With its place at 368.5, 194.8, between pixels, the handle must still cover exactly 8 × 8.
    EXPECT_EQ(changed.size(), QSize(8, 8));
    // The ring: the topmost pixel of the middle column is near white.
    const QColor top = with.pixelColor(changed.center().x(), changed.top());
    // A sum over 600 of a possible 765 counts as near white.
    EXPECT_GT(top.red() + top.green() + top.blue(), 600) << top.name().toStdString();
}

TEST(TimelineView, GrabsOfNamedStates) {
    {
        Timeline t;
        // A zero duration leaves nothing to place on either track.
        t.editor.values.duration = 0;
        t.editor.publish();
        const QImage image = t.image();
        // Only backgrounds: the ruler's surface and the track's background.
        EXPECT_EQ(image.pixelColor(xAt(0), 5).rgb(), Theme::surface().rgb());
        EXPECT_EQ(image.pixelColor(xAt(15), kKeyframeY).rgb(), Theme::background().rgb());
        saveGrab(*t.view, "timeline", "not_loaded");
    }
    {
        Timeline t;
        ZoomKeyframe third = keyframe(50, 58, 2);
        t.editor.values.keyframes.push_back(third);
        t.editor.values.trimState.cutSegments.clear();
        // k2 is selected with the playhead inside it at 33 s, and a third keyframe at 50–58 s is
        // added for the grab.
        t.editor.values.selectedKeyframeID = t.k2;
        t.editor.values.currentTime = 33;
        t.editor.publish();
        const QImage image = t.image();
        // The selected bar is brighter than an unselected one.
        EXPECT_GT(image.pixelColor(xAt(35), kKeyframeY).red(), image.pixelColor(xAt(15), kKeyframeY).red());
        saveGrab(*t.view, "timeline", "keyframes_selected");
    }
    {
        Timeline t;
        t.editor.values.trimState.inPoint = 14;
        t.editor.values.trimState.outPoint = 92;
        t.editor.values.trimState.cutSegments.push_back({Uuid::generate(), 44, 48});
        t.editor.values.cutStartMarker = 74;
        t.editor.values.currentTime = 82;
        t.editor.publish();
        const QImage image = t.image();
        // The pending cut runs from the marker at 74 s to the playhead at 82 s, so at 78 s, y 100,
        // below the bars, red outweighs blue.
        EXPECT_GT(image.pixelColor(xAt(78), 100).red(), image.pixelColor(xAt(78), 100).blue() + 15);  // pending cut
        // The trimmed start dims what lies on both tracks: k1's hold bar and its lane
        // are darker before the in point (14 s) than after it.
        auto brightness = [&](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            return c.red() + c.green() + c.blue();
        };
        // y 75 is the bars' middle on the keyframe track, and y 225 lies low on the curve track,
        // where k1's lane is drawn.
        for (int y : {kKeyframeY, 225}) {
            SCOPED_TRACE(y);
            EXPECT_LT(brightness(xAt(12), y) + 20, brightness(xAt(17), y));
        }
        saveGrab(*t.view, "timeline", "trimmed_cuts_marking");
    }
    {
        Timeline t;
        ZoomKeyframe empty = keyframe(50, 70, 2);
        empty.rect = Rect(0, 0, 200, 100);  // level 9.6: above the top, unclamped
        t.editor.values.keyframes.push_back(empty);
        // k2 gets a curve of three points, rising to 5 and back to 3.
        t.editor.find(t.k2)->zoomCurve = {point(32, 2), point(35, 5), point(38, 3)};
        t.editor.values.currentTime = 45;
        t.editor.publish();
        saveGrab(*t.view, "timeline", "curve_lanes");
    }
    // Each duration gets its own fixture and grab, so the same 1000-pt track shows the ruler at
    // coarser steps.
    for (const auto& [duration, state] : {std::pair{600.0, "ruler_ten_minutes"}, std::pair{3600.0, "ruler_one_hour"}}) {
        Timeline t;
        t.editor.values.duration = duration;
        t.editor.publish();
        saveGrab(*t.view, "timeline", state);
    }
}

}  // namespace
