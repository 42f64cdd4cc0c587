#include "recording/cursor_tracking_service.h"
#include "recording/input_monitoring_service.h"
#include "recording/screen_capture_service.h"

#include "input_test_support.h"
#include "../ui/qt_test_app.h"

#include "platform/host_clock.h"
#include "platform/x11/x_display.h"

#include <gtest/gtest.h>

#include <QImage>

// Xlib after gtest: its macros clash with gtest names.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include "capture_test_window.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The captured area of these tests, in root-window pixels.
const Rect kFrame(100, 200, 800, 600);

class InputTracking : public ::testing::Test {
protected:
    void SetUp() override { qtTestApp(); }

    std::vector<CursorEvent> eventsOfType(const CursorTrackingService& tracker, CursorEventType type) {
        std::vector<CursorEvent> found;
        for (const CursorEvent& e : tracker.events())
            if (e.eventType == type) found.push_back(e);
        return found;
    }

    InputMonitoringService monitoring;
};

TEST_F(InputTracking, MoveThrottleKeepsSixteenMillisecondsApart) {
    CursorTrackingService tracker(kFrame, &monitoring);
    const double start = 1000.0;
    tracker.setStartDate(start);
    struct Case {
        double time;
        bool kept;
    } cases[] = {
        {1001.000, true},  {1001.010, false},  // 10 ms after the last accepted move
        {1001.016, true},                      // 16 ms after it
        {1001.020, false}, {1001.031, false},  // 15 ms
        {1001.040, true},
    };
    std::size_t expected = 0;
    for (const Case& c : cases) {
        tracker.handleMouseMoved(c.time, PointerPosition{300, 400});
        if (c.kept) ++expected;
        ASSERT_EQ(tracker.events().size(), expected) << "move at " << c.time;
        if (c.kept) {
            EXPECT_DOUBLE_EQ(tracker.events().back().timestamp, c.time - start);
        }
    }
}

TEST_F(InputTracking, AMoveHeldBackByTheThrottleIsRecordedWhenItsTurnComes) {
    const double start = 1000.0;
    struct Move {
        double time;  // after the start date
        double x;
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
        std::vector<Move> recorded;  // in the end
    } cases[] = {
        {"8 ms after a kept move, then nothing", {{1.000, 300}, {1.008, 310}}, {{1.000, 300}, {1.016, 310}}},
        {"the latest of two held back", {{1.000, 300}, {1.004, 305}, {1.012, 320}}, {{1.000, 300}, {1.016, 320}}},
        {"replaced by a kept move",
         {{1.000, 300}, {1.008, 310}, {1.016, 320}, {1.024, 330}},
         {{1.000, 300}, {1.016, 320}, {1.032, 330}}},
    };
    for (const Case& c : cases) {
        CursorTrackingService tracker(kFrame, &monitoring);
        tracker.setStartDate(start);
        for (const Move& m : c.moves) tracker.handleMouseMoved(start + m.time, PointerPosition{m.x, 400});
        ASSERT_LT(tracker.events().size(), c.recorded.size()) << c.name << ": recorded before its turn";
        ASSERT_TRUE(waitUntil([&] { return tracker.events().size() >= c.recorded.size(); }))
            << c.name << ": the move held back was never recorded";
        ASSERT_EQ(tracker.events().size(), c.recorded.size()) << c.name;
        for (std::size_t i = 0; i < c.recorded.size(); ++i) {
            EXPECT_NEAR(tracker.events()[i].timestamp, c.recorded[i].time, 1e-9) << c.name << ", move " << i;
            EXPECT_EQ(tracker.events()[i].x, c.recorded[i].x - kFrame.origin.x) << c.name << ", move " << i;
            EXPECT_EQ(tracker.events()[i].eventType, CursorEventType::move) << c.name << ", move " << i;
        }
    }
}

TEST_F(InputTracking, AReadingFromBeforeTheFirstFrameDoesNotHoldBackTheFirstMove) {
    // The poll's first reading is taken just before the first frame sets the start date.
    for (const bool handledAfterTheStart : {false, true}) {
        CursorTrackingService tracker(kFrame, &monitoring);
        if (handledAfterTheStart) tracker.setStartDate(1000.0);
        tracker.handleMouseMoved(999.995, PointerPosition{300, 400});
        tracker.setStartDate(1000.0);
        tracker.handleMouseMoved(1000.004, PointerPosition{310, 400});
        ASSERT_EQ(tracker.events().size(), 1u) << "handled after the start: " << handledAfterTheStart;
        EXPECT_NEAR(tracker.events()[0].timestamp, 0.004, 1e-9);
        EXPECT_EQ(tracker.events()[0].x, 210);
    }
}

TEST_F(InputTracking, SamplesOnlyInsideTheAreaEdgesIncluded) {
    CursorTrackingService tracker(kFrame, &monitoring);
    tracker.setStartDate(0);
    struct Case {
        const char* name;
        PointerPosition position;
        bool kept;
    } cases[] = {
        {"top-left corner", {100, 200}, true},
        {"right edge", {900, 500}, true},
        {"bottom edge", {500, 800}, true},
        {"bottom-right corner", {900, 800}, true},
        {"a fraction right of it", {900.5, 500}, false},
        {"a fraction below it", {500, 800.25}, false},
        {"left of it", {99, 500}, false},
        {"above it", {500, 199.9}, false},
    };
    for (const Case& c : cases) {
        const std::size_t before = tracker.events().size();
        tracker.handleMouseEvent(CursorEventType::leftMouseDown, 5.0, c.position);
        ASSERT_EQ(tracker.events().size(), before + (c.kept ? 1 : 0)) << c.name;
        if (!c.kept) continue;
        EXPECT_EQ(tracker.events().back().x, c.position.x - 100) << c.name;
        EXPECT_EQ(tracker.events().back().y, c.position.y - 200) << c.name;
        EXPECT_FALSE(tracker.events().back().keyCharacter.has_value()) << c.name;
    }
}

TEST_F(InputTracking, NothingIsRecordedBeforeTheStartDate) {
    CursorTrackingService tracker(kFrame, &monitoring);
    for (CursorEventType type : {CursorEventType::move, CursorEventType::leftMouseDown, CursorEventType::leftMouseUp,
                                 CursorEventType::rightClick, CursorEventType::scroll}) {
        tracker.handleMouseEvent(type, hostTimeSeconds(), PointerPosition{300, 300});
    }
    tracker.handleMouseMoved(hostTimeSeconds(), PointerPosition{300, 300});
    tracker.handleKeystrokeLine(R"({"t":1.0,"c":"a","m":null})");
    EXPECT_TRUE(tracker.events().empty());

    // An event read before the first frame but handled after it is not recorded either.
    tracker.setStartDate(50.0);
    tracker.handleMouseEvent(CursorEventType::leftMouseDown, 49.9, PointerPosition{300, 300});
    EXPECT_TRUE(tracker.events().empty());
}

// A window with its own cursor shape, on the test display; with ButtonPressMask in
// `events`, a press over it starts an implicit grab, as over most applications.
class CursorWindow {
public:
    CursorWindow(int x, int y, int width, int height, unsigned int shape, long events = NoEventMask)
        : display_(std::string()) {
        if (!display_) return;
        Display* d = display_.get();
        window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, width, height, 0, 0, 0);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XChangeWindowAttributes(d, window_, CWOverrideRedirect, &attributes);
        cursor_ = XCreateFontCursor(d, shape);
        XDefineCursor(d, window_, cursor_);
        XSelectInput(d, window_, events);
        XMapRaised(d, window_);
        XSync(d, False);
    }
    ~CursorWindow() {
        if (!display_) return;
        XDestroyWindow(display_.get(), window_);
        XFreeCursor(display_.get(), cursor_);
        XSync(display_.get(), False);
    }

private:
    XDisplay display_;
    Window window_ = 0;
    Cursor cursor_ = 0;
};

class InputTrackingOnDisplay : public InputTracking {
protected:
    void SetUp() override {
        if (!hasTestDisplay()) GTEST_SKIP() << "needs an X display (scripts/with-test-display)";
        InputTracking::SetUp();
        ASSERT_EQ(xdotool("mousemove", "300", "400"), 0);
    }

    // Records `window` into `scratch` as a window recording does.
    static void startCapturing(ScreenCaptureService& screen, const XDisplay& display,
                               const capture_test::TestWindow& window, const ScratchFolder& scratch) {
        auto described = describeXWindow(display.get(), window.id());
        ASSERT_TRUE(described.ok()) << described.error();
        ASSERT_TRUE(screen
                        .startWindowCapture(described.value(), scratch.path() / "video.mov",
                                            AudioTrackSettings::noAudioTrack(), std::nullopt)
                        .ok());
    }
    // Moves `window` to (x, y) and waits until the capture has read its new place.
    static bool moveWindow(const ScreenCaptureService& screen, const XDisplay& display,
                           const capture_test::TestWindow& window, int x, int y) {
        XMoveWindow(display.get(), window.id(), x, y);
        XSync(display.get(), False);
        return waitUntil([&] { return screen.captureOrigin()->load() == CaptureOrigin::Point{x, y}; });
    }
    // Moves by (dx, dy) and lets the poll see it.
    void moveBy(int dx, int dy) {
        ASSERT_EQ(xdotool("mousemove_relative", "--", std::to_string(dx), std::to_string(dy)), 0);
        processEventsFor(40ms);
    }
    // Moves to (x, y) in root-window pixels and waits until `tracker`, which records
    // `frame`, has sampled the pointer there: on a busy machine the poll may lag.
    void moveTo(const CursorTrackingService& tracker, const Rect& frame, int x, int y) {
        ASSERT_EQ(xdotool("mousemove", std::to_string(x), std::to_string(y)), 0);
        ASSERT_TRUE(waitUntil([&] {
            const auto moves = eventsOfType(tracker, CursorEventType::move);
            return !moves.empty() && moves.back().x == x - frame.origin.x && moves.back().y == y - frame.origin.y;
        })) << "no move to ("
            << x << ", " << y << ") was recorded";
    }
};

TEST_F(InputTrackingOnDisplay, RecordsThrottledMovesClicksAndScrolls) {
    CursorTrackingService tracker(kFrame, &monitoring);
    tracker.setHelperPath(std::nullopt);
    tracker.startTracking();
    tracker.setStartDate(hostTimeSeconds());
    processEventsFor(40ms);

    // Each step is recorded before the next: on a busy machine the poll and the
    // button monitor read late, and a button is placed where the pointer is when
    // the monitor reads it.
    for (int i = 1; i <= 5; ++i) moveTo(tracker, kFrame, 300 + 10 * i, 400 + 5 * i);  // ends at (350, 425)
    ASSERT_EQ(xdotool("click", "1"), 0);
    ASSERT_TRUE(waitUntil([&] { return !eventsOfType(tracker, CursorEventType::leftMouseUp).empty(); }));
    moveTo(tracker, kFrame, 370, 425);
    for (const char* button : {"3", "2", "4", "5"}) ASSERT_EQ(xdotool("click", button), 0);
    ASSERT_TRUE(waitUntil([&] { return eventsOfType(tracker, CursorEventType::scroll).size() == 2; }));
    processEventsFor(100ms);
    tracker.stopTracking();

    const auto moves = eventsOfType(tracker, CursorEventType::move);
    ASSERT_GE(moves.size(), 6u);
    for (std::size_t i = 1; i < moves.size(); ++i)
        EXPECT_GE(moves[i].timestamp - moves[i - 1].timestamp, CursorTrackingService::kMoveThrottleSeconds - 1e-9);
    EXPECT_EQ(moves.back().x, 270);
    EXPECT_EQ(moves.back().y, 225);
    EXPECT_TRUE(std::any_of(moves.begin(), moves.end(), [](const CursorEvent& e) { return e.x == 250 && e.y == 225; }));

    struct Expected {
        CursorEventType type;
        double x, y;
    } expected[] = {
        {CursorEventType::leftMouseDown, 250, 225}, {CursorEventType::leftMouseUp, 250, 225},
        {CursorEventType::rightClick, 270, 225},    {CursorEventType::scroll, 270, 225},
        {CursorEventType::scroll, 270, 225},
    };
    std::vector<CursorEvent> buttons;
    for (const CursorEvent& e : tracker.events())
        if (e.eventType != CursorEventType::move) buttons.push_back(e);
    ASSERT_EQ(buttons.size(), std::size(expected)) << "the middle button and right release record nothing";
    double previous = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].eventType, expected[i].type) << i;
        EXPECT_EQ(buttons[i].x, expected[i].x) << i;
        EXPECT_EQ(buttons[i].y, expected[i].y) << i;
        EXPECT_GE(buttons[i].timestamp, previous) << i;
        previous = buttons[i].timestamp;
    }

    // After the stop nothing more is recorded.
    const std::size_t count = tracker.events().size();
    ASSERT_EQ(xdotool("click", "1"), 0);
    moveBy(5, 5);
    processEventsFor(100ms);
    EXPECT_EQ(tracker.events().size(), count);
}

TEST_F(InputTrackingOnDisplay, ALeftClickOverAWindowThatTakesPressesRecordsItsRelease) {
    CursorWindow target(400, 300, 200, 200, XC_left_ptr, ButtonPressMask);
    CursorTrackingService tracker(kFrame, &monitoring);
    tracker.setHelperPath(std::nullopt);
    tracker.startTracking();
    tracker.setStartDate(hostTimeSeconds());
    moveTo(tracker, kFrame, 500, 400);

    ASSERT_EQ(xdotool("click", "1"), 0);
    ASSERT_TRUE(waitUntil([&] { return !eventsOfType(tracker, CursorEventType::leftMouseUp).empty(); }))
        << "the release during the window's grab was not recorded";
    tracker.stopTracking();

    std::vector<CursorEvent> buttons;
    for (const CursorEvent& e : tracker.events())
        if (e.eventType != CursorEventType::move) buttons.push_back(e);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].eventType, CursorEventType::leftMouseDown);
    EXPECT_EQ(buttons[1].eventType, CursorEventType::leftMouseUp);
    for (const CursorEvent& e : buttons) {
        EXPECT_EQ(e.x, 400);
        EXPECT_EQ(e.y, 200);
    }
}

TEST_F(InputTrackingOnDisplay, CursorImagesFollowTheShapeAndAreNumberedOnce) {
    CursorWindow hand(1200, 300, 200, 200, XC_hand2);
    const Rect screen(0, 0, 1920, 1080);
    CursorTrackingService tracker(screen, &monitoring);
    tracker.setHelperPath(std::nullopt);
    tracker.startTracking();
    // The theme's arrow is image 0 before any sample.
    ASSERT_FALSE(tracker.cursorImageInfos().empty()) << "no left_ptr in the cursor themes";
    ASSERT_EQ(tracker.cursorImageDatas().size(), tracker.cursorImageInfos().size());
    EXPECT_TRUE(QImage::fromData(tracker.cursorImageDatas()[0], "PNG").width() > 0);
    tracker.setStartDate(hostTimeSeconds());

    moveTo(tracker, screen, 600, 600);   // the root window's cursor
    moveTo(tracker, screen, 1300, 400);  // the hand
    moveTo(tracker, screen, 610, 600);
    moveTo(tracker, screen, 1310, 400);
    moveTo(tracker, screen, 620, 600);
    tracker.stopTracking();

    const auto moves = eventsOfType(tracker, CursorEventType::move);
    std::vector<int> ids;
    for (const CursorEvent& e : moves) {
        if (ids.empty() || ids.back() != e.cursorImageId) ids.push_back(e.cursorImageId);
    }
    ASSERT_EQ(ids.size(), 5u) << "the shape changes were not seen";
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(ids[0], ids[2]);
    EXPECT_EQ(ids[1], ids[3]);
    EXPECT_EQ(ids[0], ids[4]);
    EXPECT_NE(ids[1], 0) << "the hand is not the arrow";
    EXPECT_LE(tracker.cursorImageInfos().size(), 3u) << "switching back made new images";

    // The hand's description and PNG match each other.
    const CursorImageInfo& info = tracker.cursorImageInfos().at(ids[1]);
    const QImage png = QImage::fromData(tracker.cursorImageDatas().at(ids[1]), "PNG");
    EXPECT_EQ(png.width(), info.width);
    EXPECT_EQ(png.height(), info.height);
    EXPECT_GT(info.width, 0);
    EXPECT_LT(info.hotspotX, info.width);
    EXPECT_LT(info.hotspotY, info.height);
    // It holds visible pixels.
    bool hasOpaque = false;
    for (int y = 0; y < png.height() && !hasOpaque; ++y)
        for (int x = 0; x < png.width() && !hasOpaque; ++x) hasOpaque = qAlpha(png.pixel(x, y)) == 255;
    EXPECT_TRUE(hasOpaque);
}

TEST_F(InputTrackingOnDisplay, KeysFromTheHelperArriveAsKeyDownEvents) {
    CursorTrackingService tracker(kFrame, &monitoring);
    tracker.setHelperPath(builtHelperPath());
    tracker.startTracking();
    tracker.setStartDate(hostTimeSeconds());
    ASSERT_GT(tracker.helperPID(), 0);
    ASSERT_TRUE(waitUntil([&] { return monitoring.isGranted(); })) << "no ready line from the helper";

    moveTo(tracker, kFrame, 150, 260);
    ASSERT_EQ(xdotool("type", "--delay", "30", "q\""), 0);
    ASSERT_EQ(xdotool("key", "ctrl+alt+Left"), 0);
    ASSERT_TRUE(waitUntil([&] { return eventsOfType(tracker, CursorEventType::keyDown).size() == 3; }));
    const int pid = tracker.helperPID();
    tracker.stopTracking();
    EXPECT_TRUE(processIsGone(pid)) << "the helper was not reaped";

    const auto keys = eventsOfType(tracker, CursorEventType::keyDown);
    struct Expected {
        const char* text;
        std::optional<std::uint64_t> modifiers;
    } expected[] = {{"q", std::nullopt}, {"\"", 0x20000}, {"←", 0x40000 + 0x80000}};
    ASSERT_EQ(keys.size(), std::size(expected));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].keyCharacter, expected[i].text) << i;
        EXPECT_EQ(keys[i].keyModifiers, expected[i].modifiers) << i;
        EXPECT_EQ(keys[i].x, 50) << i;
        EXPECT_EQ(keys[i].y, 60) << i;
        EXPECT_GE(keys[i].timestamp, 0) << i;
    }
}

// A recorded window that moves keeps its input: moves, clicks and keys are measured
// from where the window stands when they happen, as the capture that follows it
// reads its place.
TEST_F(InputTrackingOnDisplay, RecordedWindowThatMovesKeepsItsInputRelativeToIt) {
    capture_test::TestWindow window(51, 70, 300, 200, "Moving window");
    ASSERT_TRUE(window.isOpen());
    XDisplay display{std::string()};
    ASSERT_TRUE(display.isOpen());
    ScratchFolder scratch;
    ScreenCaptureService screen;
    ASSERT_NO_FATAL_FAILURE(startCapturing(screen, display, window, scratch));
    const Rect frame(51, 70, 300, 200);
    CursorTrackingService tracker(frame, &monitoring);
    tracker.setHelperPath(builtHelperPath());
    tracker.followCaptureOrigin(screen.captureOrigin());
    tracker.startTracking();
    tracker.setStartDate(hostTimeSeconds());
    ASSERT_TRUE(waitUntil([&] { return monitoring.isGranted(); })) << "no ready line from the helper";

    auto hasEvent = [&](CursorEventType type, double x, double y) {
        const auto found = eventsOfType(tracker, type);
        return std::any_of(found.begin(), found.end(), [&](const CursorEvent& e) { return e.x == x && e.y == y; });
    };
    auto lastMoveIs = [&](double x, double y) {
        const auto moves = eventsOfType(tracker, CursorEventType::move);
        return !moves.empty() && moves.back().x == x && moves.back().y == y;
    };

    ASSERT_EQ(xdotool("mousemove", "99", "80"), 0);
    ASSERT_TRUE(waitUntil([&] { return lastMoveIs(48, 10); })) << "the pointer in the window where it started";

    ASSERT_TRUE(moveWindow(screen, display, window, 400, 300)) << "the capture did not follow the window";
    ASSERT_EQ(xdotool("mousemove", "449", "330"), 0);
    ASSERT_TRUE(waitUntil([&] { return lastMoveIs(49, 30); })) << "a move in the moved window";
    // A click and a key where the window now is, outside the area it started in.
    ASSERT_EQ(xdotool("mousemove", "600", "450"), 0);
    ASSERT_TRUE(waitUntil([&] { return lastMoveIs(200, 150); }));
    ASSERT_EQ(xdotool("click", "1"), 0);
    ASSERT_EQ(xdotool("key", "q"), 0);
    ASSERT_TRUE(waitUntil([&] {
        return hasEvent(CursorEventType::leftMouseUp, 200, 150) && hasEvent(CursorEventType::keyDown, 200, 150);
    })) << "the click or the key in the moved window was not kept";
    EXPECT_TRUE(hasEvent(CursorEventType::leftMouseDown, 200, 150));

    tracker.stopTracking();
    ASSERT_TRUE(screen.stopCapture().ok());
    for (const CursorEvent& e : tracker.events()) {
        EXPECT_TRUE(e.x >= 0 && e.x <= 300 && e.y >= 0 && e.y <= 200)
            << "event at (" << e.x << ", " << e.y << ") lies outside the window";
    }
}

// Where the pointer rests is recorded again where the rest ends, at the last reading
// that still showed it: before the first move (it rested since before the first
// frame, when the poll first read it), before a move after a rest, and at the stop.
// The times are checked against the track and the test's own steps: a poll held up
// on a busy machine reads a rest's end earlier or later, never out of order.
TEST_F(InputTrackingOnDisplay, WhereTheRestsEndThePlaceIsRecordedAgain) {
    // The pointer rests over a window with a cursor of its own: the poll's first
    // reading brings its image, which shows when the poll has read.
    CursorWindow under(100, 200, 800, 600, XC_crosshair);  // over kFrame
    CursorTrackingService tracker(kFrame, &monitoring);
    tracker.setHelperPath(std::nullopt);
    tracker.startTracking();
    const std::size_t imagesAtStart = tracker.cursorImageInfos().size();
    ASSERT_TRUE(waitUntil([&] { return tracker.cursorImageInfos().size() > imagesAtStart; }))
        << "the poll read no cursor";
    const double start = hostTimeSeconds();  // the first frame comes after the first reading
    tracker.setStartDate(start);
    const auto sinceStart = [&] { return hostTimeSeconds() - start; };
    processEventsFor(400ms);  // resting at (300, 400) since before the start
    const double firstMoveMade = sinceStart();
    moveTo(tracker, kFrame, 350, 425);
    processEventsFor(400ms);
    const double secondMoveMade = sinceStart();
    moveTo(tracker, kFrame, 400, 450);
    processEventsFor(400ms);
    const double stopMade = sinceStart();
    tracker.stopTracking();
    const double stopped = sinceStart();

    // Each place where the pointer came to it and where its rest ended, but the first:
    // it was read before the first frame, and only its rest's end is on the track.
    const auto moves = eventsOfType(tracker, CursorEventType::move);
    const struct {
        double x, y;
        const char* what;
    } track[] = {
        {200, 200, "the end of the rest since before the start"},
        {250, 225, "the move to the second place"},
        {250, 225, "the end of the rest between moves"},
        {300, 250, "the move to the third place"},
        {300, 250, "the end of the rest at the stop"},
    };
    std::string recorded;
    for (const CursorEvent& e : moves)
        recorded += " (" + std::to_string(e.x) + ", " + std::to_string(e.y) + ") at " + std::to_string(e.timestamp);
    ASSERT_EQ(moves.size(), std::size(track)) << "moves:" << recorded;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].x, track[i].x) << track[i].what << "; moves:" << recorded;
        EXPECT_EQ(moves[i].y, track[i].y) << track[i].what << "; moves:" << recorded;
    }
    // In order, each the throttle's turn after the one before: a rest's end lies
    // after the pointer came and before it left.
    EXPECT_GE(moves[0].timestamp, 0);
    for (std::size_t i = 1; i < moves.size(); ++i) {
        EXPECT_GE(moves[i].timestamp - moves[i - 1].timestamp, CursorTrackingService::kMoveThrottleSeconds - 1e-9)
            << track[i - 1].what << " and " << track[i].what << ": the throttle holds for the rests' ends too";
    }
    // The pointer left a place only once the test had moved it.
    EXPECT_GE(moves[1].timestamp, firstMoveMade) << track[1].what;
    EXPECT_GE(moves[3].timestamp, secondMoveMade) << track[3].what;
    // The rest at the stop ends at the stop.
    EXPECT_GE(moves[4].timestamp, stopMade) << track[4].what;
    EXPECT_LE(moves[4].timestamp, stopped) << track[4].what;
}

// A recorded window that moves under a still pointer moves the pointer within it:
// each move of the window is recorded, as a move from where the pointer rested.
TEST_F(InputTrackingOnDisplay, ARecordedWindowMovedUnderAStillPointerIsFollowed) {
    capture_test::TestWindow window(51, 70, 300, 200, "Window moved under the pointer");
    ASSERT_TRUE(window.isOpen());
    XDisplay display{std::string()};
    ASSERT_TRUE(display.isOpen());
    ScratchFolder scratch;
    ScreenCaptureService screen;
    ASSERT_NO_FATAL_FAILURE(startCapturing(screen, display, window, scratch));
    CursorTrackingService tracker(Rect(51, 70, 300, 200), &monitoring);
    tracker.setHelperPath(std::nullopt);
    tracker.followCaptureOrigin(screen.captureOrigin());
    tracker.startTracking();
    tracker.setStartDate(hostTimeSeconds());

    const auto lastMoveIs = [&](double x, double y) {
        const auto moves = eventsOfType(tracker, CursorEventType::move);
        return !moves.empty() && moves.back().x == x && moves.back().y == y;
    };
    ASSERT_EQ(xdotool("mousemove", "99", "80"), 0);
    ASSERT_TRUE(waitUntil([&] { return lastMoveIs(48, 10); })) << "the pointer in the window where it started";

    // The pointer stays at (99, 80) on the screen.
    const struct {
        int x, y;  // the window's new place
    } places[] = {{40, 50}, {20, 60}, {80, 30}};
    int followed = 0;
    double previousX = 48, previousY = 10;
    for (const auto& place : places) {
        processEventsFor(100ms);
        ASSERT_TRUE(moveWindow(screen, display, window, place.x, place.y)) << "the capture did not follow the window";
        const double x = 99 - place.x;
        const double y = 80 - place.y;
        if (!waitUntil([&] { return lastMoveIs(x, y); })) {
            ADD_FAILURE() << "the window's move to (" << place.x << ", " << place.y << ") was not followed";
            continue;
        }
        ++followed;
        // Just before it, where the pointer rested in the window until then.
        const auto moves = eventsOfType(tracker, CursorEventType::move);
        ASSERT_GE(moves.size(), 2u);
        EXPECT_EQ(moves[moves.size() - 2].x, previousX);
        EXPECT_EQ(moves[moves.size() - 2].y, previousY);
        previousX = x;
        previousY = y;
    }
    tracker.stopTracking();
    ASSERT_TRUE(screen.stopCapture().ok());
    EXPECT_EQ(followed, 3);
}

}  // namespace
