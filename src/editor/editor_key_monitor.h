// EditorKeyMonitor: the editor window's keyboard shortcuts, as an application
// event filter installed while an EditorViewModel lives. Space plays or pauses,
// Escape ends cut marking or clears the selection, the arrows step the playhead
// (a frame, or a second with Shift), Ctrl+B marks cuts. B is the key in B's place
// on a US keyboard, whatever the layout types there (и under Russian, β under
// Greek); Space, Escape and the arrows are the same in every layout. A focused
// text field or spin box keeps its keys, and so do an open menu or dialog and any
// window but the active one. A handled key is swallowed at once and its action
// runs on the main thread a moment later.
#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

class EditorViewModel;
class QKeyEvent;

class EditorKeyMonitor : public QObject {
    Q_OBJECT
public:
    enum class Action { togglePlayback, escape, stepBack, stepForward, toggleCutMarking };
    struct Command {
        Action action;
        double step = 0;  // seconds, for the arrows
        bool operator==(const Command&) const = default;
    };

    // One frame at 30 per second, and the Shift step.
    static constexpr double kFrameStep = 1.0 / 30.0;
    static constexpr double kLongStep = 1.0;

    // Installs itself on the application (when one exists) until destroyed.
    explicit EditorKeyMonitor(EditorViewModel* viewModel);
    ~EditorKeyMonitor() override;

    // The X keycode of the key in B's place on a US keyboard (<AB05>): 56 with the
    // evdev keycodes of X servers and Wayland alike, and with the older xfree86 ones.
    static constexpr quint32 kBKeyScanCode = 56;

    // What a key press asks for; none when it is passed on.
    static std::optional<Command> commandFor(int key, Qt::KeyboardModifiers modifiers);
    // The same for a key event: B is matched by the key's place when the event
    // carries the native keycode, by its character only when it does not.
    static std::optional<Command> commandFor(const QKeyEvent& event);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool focusKeepsKeys();
    static bool windowTakesShortcuts(QObject* watched);
    // Runs on the main thread with the view model as the posted call's context.
    static void run(EditorViewModel* vm, Command command);

    QPointer<EditorViewModel> viewModel_;
};
