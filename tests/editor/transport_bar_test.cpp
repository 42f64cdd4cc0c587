#include "editor/transport_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "editor/cut_marking_button.h"
#include "editor/format_timecode.h"
#include "ui/theme.h"
#include "ui/animation.h"
#include "ui/dark_theme.h"
#include "ui/fonts.h"
#include "ui/plain_button.h"
#include "editor_test_support.h"
#include "../ui/save_grab.h"

namespace {

TEST(FormatTimecode, MinutesSecondsFrames) {
    struct Case {
        double t;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00:00"},        {65.5, "01:05:15"},         {59.99, "00:59:29"}, {3725.9, "62:05:27"},
        {1.0 / 30, "00:00:01"}, {std::nan(""), "00:00:00"}, {-3, "00:00:00"},    {INFINITY, "00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatTimecode(c.t), QString::fromLatin1(c.text)) << c.t;
    }
}

TEST(TransportSteps, ClampAtBothEnds) {
    struct Case {
        const char* name;
        bool forward;
        double current;
        double duration;
        double expected;
    };
    const Case cases[] = {
        {"back near 0", false, 0.01, 10, 0},
        {"back at 0", false, 0, 10, 0},
        {"back one step", false, 1.0, 10, 1.0 - 1.0 / 60},
        {"forward near the end", true, 9.999, 10, 10},
        {"forward before loading", true, 0, 0, 0},
        {"forward one step", true, 1.0, 10, 1.0 + 1.0 / 60},
    };
    for (const Case& c : cases) {
        const double got = c.forward ? stepForwardTarget(c.current, c.duration) : stepBackwardTarget(c.current);
        EXPECT_NEAR(got, c.expected, 1e-12) << c.name;
    }
}

TEST(TransportBarView, CutControlsFollowTheMarkingAndTrimState) {
    applyDarkTheme(qtTestApp());
    Animations::setEnabled(false);
    TransportBar bar;
    bar.resize(1000, TransportBar::kHeight);
    bar.show();
    QSignalSpy seeks(&bar, &TransportBar::seekRequested);
    QSignalSpy exports(&bar, &TransportBar::exportRequested);
    QSignalSpy cuts(&bar, &TransportBar::toggleCutMarkingRequested);

    TransportState state;
    state.currentTime = 65.5;
    state.duration = 120;
    state.effectiveDuration = 100;
    bar.setState(state);
    EXPECT_EQ(bar.currentText(), "01:05:15");
    EXPECT_EQ(bar.totalText(), "02:00:00");
    EXPECT_FALSE(bar.isTotalAccented());
    EXPECT_EQ(bar.cutButton()->toolTip(), "Start cut at playhead (Ctrl+B)");
    EXPECT_EQ(bar.cutButton()->text(), "");
    EXPECT_FALSE(bar.cancelCutButton()->isVisible());
    EXPECT_FALSE(bar.resetButton()->isVisible());
    EXPECT_EQ(bar.playButton()->symbol(), "play.fill");

    // Only an out point: trimmed, the effective total in accent, reset offered.
    state.trimState.outPoint = 100;
    state.isPlaying = true;
    bar.setState(state);
    EXPECT_EQ(bar.totalText(), "01:40:00");
    EXPECT_TRUE(bar.isTotalAccented());
    EXPECT_TRUE(bar.resetButton()->isVisible());
    EXPECT_EQ(bar.resetButton()->toolTip(), "Reset all trims & cuts");
    EXPECT_EQ(bar.playButton()->symbol(), "pause.fill");

    // Marking a cut: End Cut, cancel shown, reset hidden even though trimmed.
    state.isMarkingCut = true;
    bar.setState(state);
    EXPECT_EQ(bar.cutButton()->text(), "End Cut");
    EXPECT_EQ(bar.cutButton()->toolTip(), "Finish cut at playhead (Ctrl+B)");
    EXPECT_TRUE(bar.cancelCutButton()->isVisible());
    EXPECT_EQ(bar.cancelCutButton()->toolTip(), "Cancel cut (Esc)");
    EXPECT_FALSE(bar.resetButton()->isVisible());
    saveGrab(bar, "editor", "transport_marking_cut");

    // The transport group stays centred whatever the action group shows.
    const QWidget* group = bar.playButton()->parentWidget();
    EXPECT_NEAR(group->geometry().center().x(), bar.width() / 2.0, 1.0);

    QTest::mouseClick(bar.stepBackButton(), Qt::LeftButton);
    QTest::mouseClick(bar.stepForwardButton(), Qt::LeftButton);
    QTest::mouseClick(bar.exportButton(), Qt::LeftButton);
    QTest::mouseClick(bar.cutButton(), Qt::LeftButton);
    ASSERT_EQ(seeks.size(), 2);
    EXPECT_NEAR(seeks[0][0].toDouble(), 65.5 - 1.0 / 60, 1e-12);
    EXPECT_NEAR(seeks[1][0].toDouble(), 65.5 + 1.0 / 60, 1e-12);
    EXPECT_EQ(exports.size(), 1);
    EXPECT_EQ(cuts.size(), 1);
}

TEST(TransportBarPlacement, CentredThenBesideTheActionsThenCompact) {
    struct Case {
        const char* name;
        int bar;
        TransportBarPlacement expected;
    };
    // A transport group 258 wide; actions 215 wide, or 102 as bare symbols.
    const Case cases[] = {
        {"room to centre", 1000, {371, false}},
        {"centred, the least gap from the actions", 744, {243, false}},
        {"moved left of the actions", 600, {99, false}},
        {"no room beside the full actions", 500, {112, true}},
        {"narrower than the editor allows", 400, {16, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(placeTransportBarGroups(c.bar, 258, 215, 102), c.expected) << c.name;
}

// The controls a person sees in the bar: the visible widgets of its groups, with
// their places in the bar.
struct ShownControl {
    QString name;
    QRect place;
};
std::vector<ShownControl> shownControls(const TransportBar& bar) {
    std::vector<ShownControl> shown;
    for (const QWidget* group : bar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!group->isVisible()) continue;
        for (const QWidget* control : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!control->isVisible()) continue;
            const auto* label = qobject_cast<const QLabel*>(control);
            const auto* button = qobject_cast<const QAbstractButton*>(control);
            const QString name = label    ? "label \"" + label->text() + "\""
                                 : button ? "button \"" + button->text() + "\" " + button->toolTip()
                                          : QString::fromLatin1(control->metaObject()->className());
            shown.push_back({name, QRect(control->mapTo(&bar, QPoint(0, 0)), control->size())});
        }
    }
    return shown;
}

// What a person would see wrong in the bar: a control reaching out of it, two
// controls on top of each other, a text cut short.
std::vector<std::string> layoutFaults(const TransportBar& bar) {
    std::vector<std::string> faults;
    const std::vector<ShownControl> shown = shownControls(bar);
    for (size_t i = 0; i < shown.size(); ++i) {
        const std::string name = shown[i].name.toStdString();
        if (!bar.rect().contains(shown[i].place)) faults.push_back(name + " reaches out of the bar");
        for (size_t j = i + 1; j < shown.size(); ++j) {
            if (shown[i].place.intersects(shown[j].place))
                faults.push_back(name + " overlaps " + shown[j].name.toStdString());
        }
    }
    // Each text shows whole: the time's parts and the buttons get what they ask for.
    for (const QWidget* control : bar.findChildren<QWidget*>()) {
        if (!control->isVisible() ||
            !(qobject_cast<const QLabel*>(control) || qobject_cast<const PlainButton*>(control)))
            continue;
        if (control->width() < control->sizeHint().width() || control->height() < control->sizeHint().height()) {
            const auto* label = qobject_cast<const QLabel*>(control);
            const auto* button = qobject_cast<const QAbstractButton*>(control);
            const QString text = label ? label->text() : button->text() + " " + button->toolTip();
            faults.push_back("\"" + text.toStdString() + "\" is cut short");
        }
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += "\n  " + line;
    return all;
}

TransportState stateFor(double duration, bool isTrimmed, bool isMarkingCut) {
    TransportState state;
    state.currentTime = duration - 0.5;
    state.duration = duration;
    state.effectiveDuration = duration - 1;
    if (isTrimmed) state.trimState.outPoint = duration - 1;
    state.isMarkingCut = isMarkingCut;
    return state;
}

TEST(TransportBarView, NothingOverlapsFromTheNarrowestWidthUp) {
    applyDarkTheme(qtTestApp());
    Animations::setEnabled(false);
    struct Look {
        const char* name;
        double duration;
        bool isTrimmed;
        bool isMarkingCut;
    };
    // The widest the action group gets (marking a cut: "End Cut" and its cancel;
    // trimmed: the reset), and a recording long enough for three-digit minutes.
    const Look looks[] = {
        {"plain", 120, false, false},
        {"trimmed", 120, true, false},
        {"marking a cut", 120, false, true},
        {"two hours, marking a cut", 7200, true, true},
    };
    const int widths[] = {TransportBar::kNarrowestWidth, 540, 600, 650, 700, 800, 1000, 1600};
    for (const Look& look : looks) {
        for (const int width : widths) {
            const std::string where = std::string(look.name) + " at " + std::to_string(width) + " px";
            TransportBar bar;
            bar.resize(width, TransportBar::kHeight);
            bar.setState(stateFor(look.duration, look.isTrimmed, look.isMarkingCut));
            bar.show();

            EXPECT_GE(shownControls(bar).size(), 7u) << where;
            const std::vector<std::string> faults = layoutFaults(bar);
            EXPECT_TRUE(faults.empty()) << where << ":" << joined(faults);
            if (width == TransportBar::kNarrowestWidth && look.isMarkingCut && look.duration > 3600) {
                saveGrab(bar, "editor", "transport_narrowest_marking_cut");
            }
            if (width == TransportBar::kNarrowestWidth && !look.isMarkingCut && !look.isTrimmed) {
                saveGrab(bar, "editor", "transport_narrowest");
            }
        }
    }
}

// The bar measures its controls as they are at each layout, not as they were
// made: fonts reach them from the application, from the bar and from a style
// sheet, or are set on them, while the bar shows.
TEST(TransportBarView, NothingOverlapsAfterTheFontsChange) {
    applyDarkTheme(qtTestApp());
    Animations::setEnabled(false);
    // The kit's fonts name their family, size and weight, so the controls keep
    // those; spacing between letters reaches them from the bar and the application.
    const QFont applicationFont = QApplication::font();
    QFont spaced = applicationFont;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    struct Change {
        const char* name;
        std::function<void(TransportBar&)> toBar;  // on each bar
        std::function<void()> toApplication;       // once, undone by `undo`
        std::function<void()> undo;
        bool reachesTheTime;
    };
    const Change changes[] = {
        {"application_font", nullptr, [&] { QApplication::setFont(spaced); },
         [&] { QApplication::setFont(applicationFont); }, true},
        {"bar_font", [&](TransportBar& bar) { bar.setFont(spaced); }, nullptr, nullptr, true},
        {"button_fonts",
         [](TransportBar& bar) {
             for (PlainButton* button :
                  {bar.keyframeButton(), bar.exportButton(), static_cast<PlainButton*>(bar.cutButton())})
                 button->setFont(Fonts::system(19, Fonts::Weight::Semibold));
         },
         nullptr, nullptr, false},
        {"style_sheet", nullptr,
         [] { qApp->setStyleSheet(QStringLiteral("PlainButton, QLabel { font-size: 17px; }")); },
         [] { qApp->setStyleSheet(QString()); }, true},
    };
    // At the narrowest the widest look holds the larger fonts only with its actions
    // compact, the cut button's "End Cut" dropped too (with the time's letters spaced
    // out the groups come closer than their usual gap there, but stay apart).
    struct Look {
        const char* name;
        bool isTrimmed;
        bool isMarkingCut;
        int width;
    };
    const Look looks[] = {
        {"plain", false, false, TransportBar::kNarrowestWidth},
        {"trimmed, marking a cut", true, true, TransportBar::kNarrowestWidth},
        {"plain", false, false, 800},
        {"trimmed, marking a cut", true, true, 800},
        {"trimmed, marking a cut", true, true, 1600},
    };

    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        struct Shown {
            std::string where;
            std::unique_ptr<TransportBar> bar;
        };
        std::vector<Shown> bars;
        for (const Look& look : looks) {
            auto bar = std::make_unique<TransportBar>();
            bar->resize(look.width, TransportBar::kHeight);
            bar->setState(stateFor(7200, look.isTrimmed, look.isMarkingCut));
            bar->show();
            bars.push_back({std::string(look.name) + " at " + std::to_string(look.width) + " px", std::move(bar)});
        }
        const TransportBar& widest = *bars.back().bar;
        const int keyframeWidthBefore = widest.keyframeButton()->width();
        const int transportWidthBefore = widest.playButton()->parentWidget()->width();

        struct Undo {
            std::function<void()> undo;
            ~Undo() {
                if (undo) undo();
            }
        } undo{change.undo};
        if (change.toApplication) change.toApplication();
        for (Shown& shown : bars) {
            if (change.toBar) change.toBar(*shown.bar);
        }
        // The controls' new sizes reach the bar as posted layout requests (the checks
        // below say what stays wrong).
        waitUntil([&] {
            return std::all_of(bars.begin(), bars.end(), [](const Shown& s) { return layoutFaults(*s.bar).empty(); });
        });
        flushEvents();

        EXPECT_GT(widest.keyframeButton()->width(), keyframeWidthBefore) << "the change reaches the buttons";
        if (change.reachesTheTime) {
            EXPECT_GT(widest.playButton()->parentWidget()->width(), transportWidthBefore);
        }
        for (const Shown& shown : bars) {
            const std::vector<std::string> faults = layoutFaults(*shown.bar);
            EXPECT_TRUE(faults.empty()) << shown.where << ":" << joined(faults);
        }
        saveGrab(*bars.front().bar, "editor", QStringLiteral("transport_narrowest_after_%1").arg(change.name));
        saveGrab(*bars.back().bar, "editor", QStringLiteral("transport_marking_cut_after_%1").arg(change.name));
    }
}

// Where even beside the compact Keyframe and Export there is no room for "End Cut",
// the cut button keeps the marking look as a bare symbol, named by its tooltip,
// and only there.
TEST(TransportBarView, CutButtonDropsItsTextWhereTheActionsAreCompact) {
    applyDarkTheme(qtTestApp());
    Animations::setEnabled(false);
    TransportBar bar;
    // Fonts large enough that the narrowest bar makes the actions compact.
    for (PlainButton* button : {bar.keyframeButton(), bar.exportButton(), static_cast<PlainButton*>(bar.cutButton())})
        button->setFont(Fonts::system(19, Fonts::Weight::Semibold));
    bar.resize(TransportBar::kNarrowestWidth, TransportBar::kHeight);
    TransportState state = stateFor(7200, true, false);
    bar.setState(state);
    bar.show();
    CutMarkingButton* cut = bar.cutButton();
    const int idleWidth = cut->width();

    // Marking eases in as wide as the idle look: no step of it reaches the time.
    int widest = 0;
    const QMetaObject::Connection easing = QObject::connect(cut, &CutMarkingButton::lookChanged, &bar, [&] {
        widest = std::max(widest, cut->sizeHint().width());
        const std::vector<std::string> faults = layoutFaults(bar);
        EXPECT_TRUE(faults.empty()) << "at look " << cut->markingLook() << ":" << joined(faults);
    });
    Animations::setEnabled(true);
    state.isMarkingCut = true;
    bar.setState(state);
    const bool eased = waitUntil([&] { return cut->markingLook() == 1; }, std::chrono::seconds(5));
    Animations::setEnabled(false);
    QObject::disconnect(easing);
    ASSERT_TRUE(eased);
    flushEvents();
    EXPECT_EQ(widest, idleWidth);
    EXPECT_EQ(cut->width(), idleWidth);
    EXPECT_EQ(cut->text().toStdString(), "");
    EXPECT_EQ(cut->toolTip().toStdString(), "End Cut");
    EXPECT_EQ(cut->foreground(), Theme::destructive());
    EXPECT_EQ(bar.keyframeButton()->text().toStdString(), "");
    EXPECT_TRUE(bar.cancelCutButton()->isVisible());
    EXPECT_TRUE(layoutFaults(bar).empty()) << joined(layoutFaults(bar));
    saveGrab(bar, "editor", "transport_narrowest_marking_cut_compact");

    // Playback moves the time; the bare symbol keeps its name.
    state.currentTime -= 1;
    bar.setState(state);
    EXPECT_EQ(cut->toolTip().toStdString(), "End Cut");

    // With room for "End Cut" beside the compact Keyframe and Export the text comes
    // back, and goes again where there is none.
    struct Step {
        int width;
        const char* text;
        const char* toolTip;
        const char* keyframeText;
    };
    const Step steps[] = {
        {600, "End Cut", "Finish cut at playhead (Ctrl+B)", ""},
        {TransportBar::kNarrowestWidth, "", "End Cut", ""},
        {800, "End Cut", "Finish cut at playhead (Ctrl+B)", "Keyframe"},
        {TransportBar::kNarrowestWidth, "", "End Cut", ""},
        {1600, "End Cut", "Finish cut at playhead (Ctrl+B)", "Keyframe"},
    };
    for (const Step& step : steps) {
        bar.resize(step.width, TransportBar::kHeight);
        flushEvents();
        const std::string where = "at " + std::to_string(step.width) + " px";
        EXPECT_EQ(cut->text().toStdString(), step.text) << where;
        EXPECT_EQ(cut->toolTip().toStdString(), step.toolTip) << where;
        EXPECT_EQ(bar.keyframeButton()->text().toStdString(), step.keyframeText) << where;
        EXPECT_EQ(cut->foreground(), Theme::destructive()) << where;
        EXPECT_TRUE(layoutFaults(bar).empty()) << where << ":" << joined(layoutFaults(bar));
    }

    // Ending the cut where the actions are compact leaves the idle look.
    bar.resize(TransportBar::kNarrowestWidth, TransportBar::kHeight);
    state.isMarkingCut = false;
    bar.setState(state);
    flushEvents();
    EXPECT_EQ(cut->text().toStdString(), "");
    EXPECT_EQ(cut->toolTip().toStdString(), "Start cut at playhead (Ctrl+B)");
    EXPECT_EQ(cut->foreground(), Theme::textSecondary());
    EXPECT_EQ(cut->width(), idleWidth);
}

TEST(TransportBarView, CutButtonEasesBetweenItsLooks) {
    applyDarkTheme(qtTestApp());
    struct AnimationsOn {
        AnimationsOn() { Animations::setEnabled(true); }
        ~AnimationsOn() { Animations::setEnabled(false); }
    } animations;
    TransportBar bar;
    bar.resize(1000, TransportBar::kHeight);
    bar.show();
    CutMarkingButton* cut = bar.cutButton();
    const auto rightGap = [&] {
        return bar.width() - bar.exportButton()->mapTo(&bar, QPoint(bar.exportButton()->width(), 0)).x();
    };
    EXPECT_EQ(cut->width(), 28);
    EXPECT_EQ(cut->foreground(), Theme::textSecondary());

    TransportState state;
    state.duration = 10;
    state.isMarkingCut = true;
    bar.setState(state);
    EXPECT_EQ(cut->text(), "End Cut");
    EXPECT_EQ(cut->markingLook(), 0) << "the look eases in, it does not jump";
    EXPECT_EQ(cut->width(), 28);
    ASSERT_TRUE(waitUntil([&] { return cut->markingLook() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(cut->foreground(), Theme::destructive());
    EXPECT_GT(cut->width(), 28 + 30) << "widened for its padding and text";
    EXPECT_EQ(rightGap(), 16) << "the action group keeps its place at the right edge";

    state.isMarkingCut = false;
    bar.setState(state);
    EXPECT_EQ(cut->text(), "End Cut") << "the text fades out with the look";
    ASSERT_TRUE(waitUntil([&] { return cut->markingLook() == 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(cut->text(), "");
    EXPECT_EQ(cut->width(), 28);
    EXPECT_EQ(cut->foreground(), Theme::textSecondary());
    EXPECT_EQ(rightGap(), 16);
}

}  // namespace
