#include "editor/editor_key_monitor.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "editor/editor_view_model.h"

EditorKeyMonitor::EditorKeyMonitor(EditorViewModel* viewModel) : viewModel_(viewModel) {
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

EditorKeyMonitor::~EditorKeyMonitor() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

std::optional<EditorKeyMonitor::Command> EditorKeyMonitor::commandFor(int key, Qt::KeyboardModifiers modifiers) {
    const double step = modifiers.testFlag(Qt::ShiftModifier) ? kLongStep : kFrameStep;
    switch (key) {
    case Qt::Key_Space: return Command{Action::togglePlayback};
    case Qt::Key_Escape: return Command{Action::escape};
    case Qt::Key_Left: return Command{Action::stepBack, step};
    case Qt::Key_Right: return Command{Action::stepForward, step};
    case Qt::Key_B:
        if (modifiers.testFlag(Qt::ControlModifier)) return Command{Action::toggleCutMarking};
        return std::nullopt;
    default: return std::nullopt;
    }
}

std::optional<EditorKeyMonitor::Command> EditorKeyMonitor::commandFor(const QKeyEvent& event) {
    int key = event.key();
    if (const quint32 scanCode = event.nativeScanCode(); scanCode != 0) {
        if (scanCode == kBKeyScanCode) {
            key = Qt::Key_B;
        } else if (key == Qt::Key_B) {
            key = Qt::Key_unknown;  // B typed elsewhere (Dvorak, say): not the key in B's place
        }
    }
    return commandFor(key, event.modifiers());
}

// A text field or spin box being edited keeps every key, Space included.
bool EditorKeyMonitor::focusKeepsKeys() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    if (auto* line = qobject_cast<QLineEdit*>(focus)) return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(focus)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    return qobject_cast<QAbstractSpinBox*>(focus) != nullptr;
}

// The shortcuts act on keys sent to the active window while no menu or dialog is
// open: an open menu or dialog keeps Escape, the arrows and Space as usual.
bool EditorKeyMonitor::windowTakesShortcuts(QObject* watched) {
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
    const QWidget* active = QApplication::activeWindow();
    return active && static_cast<QWidget*>(watched)->window() == active;
}

bool EditorKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    // A key press reaches the window first and then its focus widget; act once, on the widget.
    if (!watched->isWidgetType() || !viewModel_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const auto command = commandFor(*key);
    if (!command || focusKeepsKeys() || !windowTakesShortcuts(watched)) return false;
    if (type == QEvent::ShortcutOverride) {
        // Claim Ctrl+B (and the other keys) before a menu shortcut takes them.
        event->accept();
        return true;
    }
    EditorViewModel* vm = viewModel_.data();
    QMetaObject::invokeMethod(
        vm, [vm, c = *command] { run(vm, c); }, Qt::QueuedConnection);
    return true;
}

void EditorKeyMonitor::run(EditorViewModel* vm, Command command) {
    switch (command.action) {
    case Action::togglePlayback: vm->togglePlayback(); break;
    case Action::escape: vm->handleEscape(); break;
    case Action::stepBack: vm->stepPlayhead(-command.step); break;
    case Action::stepForward: vm->stepPlayhead(command.step); break;
    case Action::toggleCutMarking: vm->toggleCutMarking(); break;
    }
}
