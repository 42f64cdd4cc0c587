// Playback on fake players: starting in step, the ticks that stop at the out point
// and skip cuts, the end of the item, and the keyboard shortcuts.
#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "editor/editor_key_monitor.h"
#include "editor_test_support.h"

namespace editor_test {
namespace {

// EditorPlayback adds nothing to EditorTest; it only gives the playback tests their own fixture
// name.
class EditorPlayback : public EditorTest {};

// One toggle must send each player exactly one rate call, and both calls must carry the playhead
// time of 2 s and the same host time. A second toggle must pause each player once.
TEST_F(EditorPlayback, TogglePlaybackStartsBothPlayersOnOneHostTime) {
    // An empty camera.mov is placed in the folder before opening; this test then expects rate and
    // pause calls on camera() as well as on screen().
    writeText(folder_ / "camera.mov", "");
    EditorViewModel& vm = openLoaded(10);
    EXPECT_EQ(screen()->observerCount(), 1u);
    // The periodic observer runs every 1/30 s, the same frame step that the plain arrow keys use
    // below.
    EXPECT_DOUBLE_EQ(screen()->observerInterval(), 1.0 / 30.0);
    vm.seek(2);
    vm.togglePlayback();
    EXPECT_TRUE(vm.isPlaying());
    ASSERT_EQ(screen()->rateCalls.size(), 1u);
    ASSERT_EQ(camera()->rateCalls.size(), 1u);
    EXPECT_EQ(screen()->rateCalls[0].rate, 1.0);
    EXPECT_EQ(screen()->rateCalls[0].itemTime, 2.0);
    EXPECT_EQ(camera()->rateCalls[0].itemTime, 2.0);
    // Equal atHostTime values are what start both players in step; matching itemTime alone would
    // also pass if they started at different moments.
    EXPECT_EQ(screen()->rateCalls[0].atHostTime, camera()->rateCalls[0].atHostTime);
    vm.togglePlayback();
    EXPECT_FALSE(vm.isPlaying());
    EXPECT_EQ(screen()->pauseCount, 1);
    EXPECT_EQ(camera()->pauseCount, 1);
}

// open() rather than openLoaded() leaves the screen player still loading, so playback can be
// toggled on before failLoading reports the error.
TEST_F(EditorPlayback, AFailedVideoStaysStillAtTheStart) {
    EditorViewModel& vm = open();
    // Started while the file still opens: the failure stops it again.
    vm.togglePlayback();
    ASSERT_TRUE(vm.isPlaying());
    screen()->failLoading("Could not open the movie file: Invalid data found when processing input");
    EXPECT_FALSE(vm.isPlaying());
    EXPECT_EQ(screen()->rate(), 0.0);
    EXPECT_EQ(vm.currentTime(), 0.0);
    // Afterwards a start is not even asked of the player.
    const size_t starts = screen()->rateCalls.size();
    vm.togglePlayback();
    EXPECT_FALSE(vm.isPlaying());
    // The count of rate calls is unchanged, so after a failed load the view model declines to
    // start without asking the player at all.
    EXPECT_EQ(screen()->rateCalls.size(), starts);
    EXPECT_EQ(vm.currentTime(), 0.0);
}

// One scenario per row: set a trim, place the playhead, play, deliver ticks.
TEST_F(EditorPlayback, TicksStopAtTheOutPointAndSkipCuts) {
    // inPoint, outPoint and cuts form the stored trim; startAt is where playback begins; ticks are
    // player times delivered in order; the last three fields are the expected playing state, the
    // seeks the ticks cause, and the final playhead.
    struct Case {
        const char* name;
        double inPoint;
        std::optional<double> outPoint;
        std::vector<std::pair<double, double>> cuts;
        double startAt;
        std::vector<double> ticks;
        bool playingAfter;
        std::vector<double> seeksAfterStart;  // seeks made by the ticks
        double playhead;
    };
    // Out point row: 9.9 plays on, 10.01 is the first tick at or past 10 and pauses, and 10.04
    // still moves the playhead with no seek back to 10. Merge row: [3.5,6) and [3,4) are stored
    // out of order and overlap; as one cut [3,6), a tick at 3.2 seeks to 6, not 4. The last two
    // rows show cuts are half-open: 3 is inside [3,4), but 4 is not.
    const Case cases[] = {
        {"no trim: ticks only move the playhead", 0, {}, {}, 0, {1, 9.99}, true, {}, 9.99},
        {"out point 10: first tick at or after it pauses, playhead stays",
         0,
         10.0,
         {},
         0,
         {9.9, 10.01, 10.04},
         false,
         {},
         10.04},
        {"cuts [3,4) and [3.5,6) merge when the video loads: 3.2 goes to 6",
         0,
         {},
         {{3.5, 6}, {3, 4}},
         0,
         {3.2},
         true,
         {6},
         6},
        {"a tick exactly at a cut's end does not seek", 0, {}, {{3, 4}}, 0, {4}, true, {}, 4},
        {"a tick exactly at a cut's start does", 0, {}, {{3, 4}}, 0, {3}, true, {4}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trim comes from the stored project, held to the video once it loads.
        EditProject project;
        project.trimState.inPoint = c.inPoint;
        project.trimState.outPoint = c.outPoint;
        // Each cut gets a fresh Uuid; only start and end affect the expectations.
        for (auto [start, end] : c.cuts)
            project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), start, end});
        // The project is written before opening, so the view model reads this trim from disk; the
        // 20 s video holds every trim in the table within its length.
        writeProject(project);
        EditorViewModel& vm = openLoaded(20);
        vm.seek(c.startAt);
        vm.togglePlayback();
        ASSERT_TRUE(vm.isPlaying());
        // Seeks made by seek() and togglePlayback() are counted out here, so only the seeks the
        // ticks cause are compared.
        const size_t seeksBefore = screen()->seeks.size();
        for (double t : c.ticks) {
            screen()->tick(t);
            // tick() only posts the time; flushing after each one delivers it before the next is
            // posted, so every tick sees the state the previous one left.
            flushEvents();
        }
        EXPECT_EQ(vm.isPlaying(), c.playingAfter);
        EXPECT_EQ(std::vector<double>(screen()->seeks.begin() + std::ptrdiff_t(seeksBefore), screen()->seeks.end()),
                  c.seeksAfterStart);
        EXPECT_DOUBLE_EQ(vm.currentTime(), c.playhead);
    }
}

// Playhead 1 before in point 2 seeks to 2; playhead 10 exactly at out point 10 counts as outside
// and returns to in point 0; inside the range, or at the end with no trim, nothing is sought.
TEST_F(EditorPlayback, PlayingFromOutsideTheRangeStartsAtTheInPoint) {
    const struct {
        const char* name;
        double inPoint;
        std::optional<double> outPoint;
        double playhead;
        std::optional<double> seekTo;
    } cases[] = {
        {"in point 2, playhead 1", 2, {}, 1, 2.0},
        {"out point 10, playhead at it", 0, 10.0, 10, 0.0},
        {"inside the range", 2, 10.0, 5, {}},
        {"no restriction, at the end", 0, {}, 20, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        EditorViewModel& vm = openLoaded(20);
        // The trim is set through the view model here, not through the stored project, so it
        // applies without reopening.
        vm.setTrimIn(c.inPoint);
        if (c.outPoint) vm.setTrimOut(*c.outPoint);
        vm.seek(c.playhead);
        const size_t before = screen()->seeks.size();
        vm.togglePlayback();
        if (c.seekTo) {
            ASSERT_EQ(screen()->seeks.size(), before + 1);
            EXPECT_EQ(screen()->seeks.back(), *c.seekTo);
            // The rate call starts at the seek target, so the player begins at the in point rather
            // than at the old playhead.
            EXPECT_EQ(screen()->rateCalls.back().itemTime, *c.seekTo);
        } else {
            EXPECT_EQ(screen()->seeks.size(), before);
        }
    }
}

// On a 5 s video with no trim, the in point is 0: reaching the end must pause once, seek the
// player to 0 and bring the playhead back to 0.
TEST_F(EditorPlayback, PlayingToTheEndPausesAndReturnsToTheInPoint) {
    EditorViewModel& vm = openLoaded(5);
    vm.togglePlayback();
    screen()->tick(4.98);
    screen()->reachEnd();
    flushEvents();
    EXPECT_FALSE(vm.isPlaying());
    EXPECT_EQ(screen()->pauseCount, 1);
    EXPECT_EQ(screen()->seeks.back(), 0);
    EXPECT_EQ(vm.currentTime(), 0);
}

// The tick at 1 is posted while playing but delivered only after the pause and the seek to 3; the
// playhead must stay at 3, so a stale tick never overwrites a later seek.
TEST_F(EditorPlayback, ATickPostedBeforeASeekDoesNotUndoIt) {
    EditorViewModel& vm = openLoaded(5);
    vm.togglePlayback();
    screen()->tick(1);  // posted, not yet delivered
    vm.togglePlayback();
    vm.seek(3);
    flushEvents();
    EXPECT_FALSE(vm.isPlaying());
    EXPECT_EQ(vm.currentTime(), 3);
}

// The spy lives in the same block as the view model, and its count is read after vm_.reset(), to
// show the queued tick emitted nothing.
TEST_F(EditorPlayback, TicksAfterTheViewModelIsGoneDoNothing) {
    {
        EditorViewModel& vm = openLoaded(5);
        QSignalSpy timeChanged(&vm, &EditorViewModel::currentTimeChanged);
        screen()->tick(1);  // posted, not yet delivered
        EXPECT_EQ(vm.currentTime(), 0);
        EXPECT_EQ(timeChanged.count(), 0);
        vm_.reset();    // also destroys the player
        flushEvents();  // the posted tick has nobody to reach
        EXPECT_EQ(timeChanged.count(), 0);
    }
    // The same flush delivers a tick to a view model that lives.
    EditorViewModel& vm = openLoaded(5);
    // A fresh view model shows that the same posted tick and flush path does move a living
    // playhead to 1.
    screen()->tick(1);
    flushEvents();
    EXPECT_EQ(vm.currentTime(), 1);
}

// --- keyboard ---

class EditorKeys : public EditorTest {
protected:
    // The central widget takes focus and the window is made active, because the key tests below
    // send keys to target_ and depend on the editor's window being active.
    void SetUp() override {
        EditorTest::SetUp();
        window_ = std::make_unique<QMainWindow>();
        target_ = new QWidget(window_.get());
        target_->setFocusPolicy(Qt::StrongFocus);
        window_->setCentralWidget(target_);
        window_->show();
        target_->setFocus();
        QApplication::setActiveWindow(window_.get());
    }
    // The base teardown runs while the window still exists; the window, and every widget parented
    // to it, goes afterwards.
    void TearDown() override {
        EditorTest::TearDown();
        window_.reset();
    }
    // Flushing after each click lets anything the key handling posts run before the test checks
    // the view model.
    void key(QWidget* widget, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(widget, k, mods);
        flushEvents();
    }
    std::unique_ptr<QMainWindow> window_;
    QWidget* target_ = nullptr;
};

// Plain arrows step one frame (1/30 s), Shift steps one second, and results are held within 0 and
// the duration: 9.5+1 stays at 10, while 0.4−1 and 0.02−1/30 stay at 0. With duration 0, Right
// does nothing.
TEST_F(EditorKeys, ArrowsStepThePlayheadWithinTheRecording) {
    const struct {
        const char* name;
        double duration;
        double start;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        double expected;
    } cases[] = {
        {"Right before the duration is known", 0, 0, Qt::Key_Right, Qt::NoModifier, 0},
        {"Right one frame", 10, 1, Qt::Key_Right, Qt::NoModifier, 1 + 1.0 / 30.0},
        {"Shift-Right a second, held at the end", 10, 9.5, Qt::Key_Right, Qt::ShiftModifier, 10},
        {"Shift-Left at 0.4", 10, 0.4, Qt::Key_Left, Qt::ShiftModifier, 0},
        {"Left at 0.02", 10, 0.02, Qt::Key_Left, Qt::NoModifier, 0},
        {"Shift-Left a second", 10, 5, Qt::Key_Left, Qt::ShiftModifier, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        EditorViewModel& vm = openLoaded(c.duration);
        vm.seek(c.start);
        key(target_, c.key, c.mods);
        EXPECT_DOUBLE_EQ(vm.currentTime(), c.expected);
    }
}

// Left while playing must pause and then step one frame back, from 3 to 3 − 1/30.
TEST_F(EditorKeys, AnArrowWhilePlayingPausesFirst) {
    EditorViewModel& vm = openLoaded(10);
    vm.seek(3);
    vm.togglePlayback();
    key(target_, Qt::Key_Left);
    EXPECT_FALSE(vm.isPlaying());
    EXPECT_DOUBLE_EQ(vm.currentTime(), 3 - 1.0 / 30.0);
}

// The second and third presses are flagged as auto-repeat (i > 0); each still steps one frame, 0 →
// 3/30. EXPECT_NEAR allows the rounding of summing 1/30 three times.
TEST_F(EditorKeys, AutoRepeatedArrowsStepAgain) {
    EditorViewModel& vm = openLoaded(10);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(target_, &press);
    }
    flushEvents();
    EXPECT_NEAR(vm.currentTime(), 3.0 / 30.0, 1e-12);
}

// Space toggles playback from the central widget, but in a line edit it types a space and Left
// only moves the cursor; a focused spin box keeps Space as well.
TEST_F(EditorKeys, SpaceTogglesPlaybackUnlessATextFieldHasFocus) {
    EditorViewModel& vm = openLoaded(10);
    key(target_, Qt::Key_Space);
    EXPECT_TRUE(vm.isPlaying());
    key(target_, Qt::Key_Space);
    EXPECT_FALSE(vm.isPlaying());

    auto* field = new QLineEdit(window_.get());
    auto* spin = new QSpinBox(window_.get());
    field->show();
    spin->show();
    field->setFocus();
    key(field, Qt::Key_Space);
    key(field, Qt::Key_Left);
    EXPECT_FALSE(vm.isPlaying());
    EXPECT_EQ(field->text(), " ");
    spin->setFocus();
    key(spin, Qt::Key_Space);
    EXPECT_FALSE(vm.isPlaying());
}

// A window action holding Ctrl+B competes with the editor; menuTriggered staying 0 shows the
// editor takes the key first. Marking starts at 5 and ends at 3, yet the cut is recorded as start
// 3, end 5.
TEST_F(EditorKeys, CtrlBMarksCutsAndWinsOverAMenuShortcut) {
    int menuTriggered = 0;
    auto* action = new QAction("Bold", window_.get());
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    window_->addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++menuTriggered; });

    EditorViewModel& vm = openLoaded(10);
    vm.seek(5);
    key(target_, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(vm.isMarkingCut());
    EXPECT_EQ(vm.cutStartMarker(), 5.0);
    vm.seek(3);
    key(target_, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(vm.isMarkingCut());
    ASSERT_EQ(vm.project().trimState.cutSegments.size(), 1u);
    EXPECT_EQ(vm.project().trimState.cutSegments[0].start, 3);
    EXPECT_EQ(vm.project().trimState.cutSegments[0].end, 5);
    EXPECT_EQ(menuTriggered, 0);

    // B without Ctrl maps to no command, so it is passed on.
    key(target_, Qt::Key_B);  // without Ctrl: passed on
    EXPECT_FALSE(vm.isMarkingCut());
    EXPECT_EQ(EditorKeyMonitor::commandFor(Qt::Key_B, Qt::NoModifier), std::nullopt);
}

// Ctrl+B is matched by the key's physical place (kBKeyScanCode), not by Qt key or text: Russian
// and Greek letters in B's place mark a cut, while Dvorak's b in N's place does not.
TEST_F(EditorKeys, CtrlBIsTheKeyInBsPlaceUnderEveryLayout) {
    // Key events as Qt makes them from the X server's: the layout's key, character
    // and keysym, and the keycode of the key's place (56 is B's place, 57 N's, 54 C's).
    constexpr quint32 kBPlace = EditorKeyMonitor::kBKeyScanCode;
    const struct {
        const char* name;
        int key;
        QString text;
        quint32 scanCode;
        quint32 keysym;
        bool marks;
    } cases[] = {
        {"US layout", Qt::Key_B, QStringLiteral("b"), kBPlace, 0x62, true},
        {"Russian layout: и in B's place", 0x418, QStringLiteral("и"), kBPlace, 0x6c9, true},
        {"Greek layout: β in B's place", 0x392, QStringLiteral("β"), kBPlace, 0x7e2, true},
        {"Russian layout: с in C's place", 0x421, QStringLiteral("с"), 54, 0x6d3, false},
        {"Dvorak: b typed in N's place", Qt::Key_B, QStringLiteral("b"), 57, 0x62, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        EditorViewModel& vm = openLoaded(10);
        vm.seek(4);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::ControlModifier, c.scanCode, c.keysym, 0x4, c.text);
        QApplication::sendEvent(target_, &press);
        flushEvents();
        EXPECT_EQ(vm.isMarkingCut(), c.marks);
        // Without Ctrl the same key types its character and is passed on.
        QKeyEvent plain(QEvent::KeyPress, c.key, Qt::NoModifier, c.scanCode, c.keysym, 0, c.text);
        // For every row, including those in B's place, the key without Ctrl maps to no command.
        EXPECT_EQ(EditorKeyMonitor::commandFor(plain), std::nullopt);
    }
}

// The first Escape only ends marking: the start marker clears, no cut is recorded and the keyframe
// stays selected; the second Escape clears the selection.
TEST_F(EditorKeys, EscapeEndsMarkingFirstThenClearsTheSelection) {
    EditorViewModel& vm = openLoaded(10);
    vm.addKeyframe();
    const Uuid id = vm.project().keyframes.at(0).id;
    vm.selectKeyframe(id);
    vm.seek(4);
    vm.toggleCutMarking();
    key(target_, Qt::Key_Escape);
    EXPECT_FALSE(vm.isMarkingCut());
    EXPECT_EQ(vm.cutStartMarker(), std::nullopt);
    EXPECT_EQ(vm.selectedKeyframeID(), id);
    EXPECT_TRUE(vm.project().trimState.cutSegments.empty());
    key(target_, Qt::Key_Escape);
    EXPECT_EQ(vm.selectedKeyframeID(), std::nullopt);
}

// Which keys reach the editor: all of them with its window active and nothing
// open; none while a menu or a dialog is open (they get Escape and the arrows as
// usual), while a text field edits, or while another window is active.
TEST_F(EditorKeys, OnlyTheActiveEditorWindowWithNothingOpenTakesTheKeys) {
    // Each row sets up one state, then sends Space, Shift+Left, Ctrl+B and Escape to the widget
    // that would receive them and checks each effect against reaches.
    enum class State { none, menuOpen, dialogOpen, textField, otherWindowActive };
    const struct {
        const char* name;
        State state;
        bool reaches;
    } cases[] = {
        {"nothing open", State::none, true},
        {"the timeline's menu open", State::menuOpen, false},
        {"a dialog open", State::dialogOpen, false},
        {"a text field focused", State::textField, false},
        {"another window active", State::otherWindowActive, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        EditorViewModel& vm = openLoaded(10);
        vm.addKeyframe();
        const Uuid id = vm.project().keyframes.at(0).id;

        // For the menu, dialog and text field rows, keys go to that widget; in the other-window
        // row they still go to target_, while the editor's window is no longer active.
        QWidget* receiver = target_;
        // Every blocker is built in every row, even when unused, so each row cleans up the same
        // way.
        auto menu = std::make_unique<QMenu>(window_.get());
        menu->addAction("Restore Section");
        menu->addAction("Other");
        auto dialog = std::make_unique<QDialog>(window_.get());
        auto* field = new QLineEdit(window_.get());
        auto other = std::make_unique<QWidget>();
        field->show();
        target_->setFocus();
        switch (c.state) {
        case State::none: break;
        case State::menuOpen:
            menu->popup(window_->geometry().center());
            // The wait ensures the menu is really the active popup before any key is sent.
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
            receiver = menu.get();
            break;
        case State::dialogOpen:
            dialog->setModal(true);
            dialog->show();
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
            receiver = dialog.get();
            break;
        case State::textField:
            field->setFocus();
            receiver = field;
            break;
        case State::otherWindowActive:
            other->show();
            QApplication::setActiveWindow(other.get());
            break;
        }

        vm.selectKeyframe(id);
        vm.seek(5);
        key(receiver, Qt::Key_Space);
        EXPECT_EQ(vm.isPlaying(), c.reaches) << "Space";
        // Playback is stopped again if Space started it, so the Shift+Left check steps from a
        // paused playhead at 5.
        if (vm.isPlaying()) vm.togglePlayback();
        vm.seek(5);
        key(receiver, Qt::Key_Left, Qt::ShiftModifier);
        EXPECT_EQ(vm.currentTime(), c.reaches ? 4.0 : 5.0) << "Shift+Left";
        key(receiver, Qt::Key_B, Qt::ControlModifier);
        EXPECT_EQ(vm.isMarkingCut(), c.reaches) << "Ctrl+B";
        // Marking is cancelled directly so that Escape, which ends marking first, is left to test
        // only the keyframe selection.
        vm.cancelCutMarking();
        key(receiver, Qt::Key_Escape);
        EXPECT_EQ(vm.selectedKeyframeID() == std::nullopt, c.reaches) << "Escape";
        if (c.state == State::menuOpen) {
            EXPECT_FALSE(menu->isVisible()) << "Escape closes the menu";
        }

        // Blockers are destroyed and the editor window reactivated so the next row starts from the
        // plain state.
        menu.reset();
        dialog.reset();
        other.reset();
        delete field;
        QApplication::setActiveWindow(window_.get());
    }
}

// After vm_.reset(), a plain widget's keyPressEvent still receives Space, so no key handling of
// the destroyed view model intercepts it.
TEST_F(EditorKeys, NoMonitorAfterTheViewModelIsGone) {
    openLoaded(10);
    vm_.reset();
    bool received = false;
    struct Recorder : QWidget {
        bool* flag;
        explicit Recorder(bool* f) : flag(f) {}
        // The recorder only sets the flag it was given, proving the key reached the focused
        // widget.
        void keyPressEvent(QKeyEvent*) override { *flag = true; }
    };
    auto* recorder = new Recorder(&received);
    recorder->setParent(window_.get());
    recorder->show();
    recorder->setFocus();
    key(recorder, Qt::Key_Space);
    EXPECT_TRUE(received);
}

}  // namespace
}  // namespace editor_test
