// Ostraval's entry: the application-wide objects, the one window, and a clean exit on
// SIGINT and SIGTERM (a running recording is stopped and saved first). Without a
// usable X display it says so in one line and exits with status 1.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QtGlobal>
#include <QSocketNotifier>

#include "app/core/app_environment.h"
#include "app/core/app_view_model.h"
#include "app/core/notification_view_model.h"
#include "app/core/updater_controller.h"
#include "app/screen_wiring.h"
#include "app/shell/app_icon.h"
#include "app/shell/main_window.h"
#include "app/shell/window_control.h"
#include "model/home_folder.h"
#include "model/settings_manager.h"
#include "platform/x11/x_display.h"
#include "ui/dark_theme.h"

namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t signalWriteEnd = -1;  // what the handler writes to; -1 once closed

void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // Async-signal-safe hand-over to the event loop; a full pipe already holds a request.
    if (signalWriteEnd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
    }
    errno = saved;
}

// SIGINT and SIGTERM from here on reach the event loop through the socket pair,
// even before the loop runs: the request waits there until the window reads it.
void installTerminationHandler() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return;
    signalWriteEnd = signalPipe[1];
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A log line written after whoever read our stderr has gone must fail with
    // EPIPE, not end the program (and a recording) without a word.
    ::signal(SIGPIPE, SIG_IGN);
}

// Qt's xcb platform aborts when it cannot connect; say what is wrong instead.
bool hasUsableXDisplay() {
    const char* name = std::getenv("DISPLAY");
    if (XDisplay(std::string()).isOpen()) return true;
    if (name && *name) {
        qCritical("Ostraval: cannot open the X display \"%s\"; Ostraval needs a running X11 session.", name);
    } else {
        qCritical("Ostraval: DISPLAY is not set; Ostraval needs an X11 session (start it from a terminal inside one).");
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Without HOME, Qt takes the root of the file system for the home folder (and
    // would keep its settings there): the password database names the user's.
    setHomeWhenUnset();
    // A log line is its message alone: ours say "Ostraval: …" themselves, and Qt's own
    // need no category prefix (QT_MESSAGE_PATTERN still overrides this).
    qSetMessagePattern(QStringLiteral("%{message}"));
    installTerminationHandler();
    // The screen capture and input tracking need X11: use xcb unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !hasUsableXDisplay()) return 1;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ostraval"));
    QApplication::setApplicationName(QStringLiteral("Ostraval"));
    QApplication::setWindowIcon(appIcon());
    applyDarkTheme(app);

    UpdaterController updaterController;
    AppViewModel appViewModel(desktopServices(), makeRecordingsLibrary());
    SettingsManager settingsManager;
    NotificationViewModel notificationViewModel;
    const AppEnvironment env{&appViewModel, &settingsManager, &notificationViewModel};

    auto window = std::make_unique<MainWindow>(env, wiredScreenFactories(), &updaterController);
    window->resize(1280, 800);
    window->show();

    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (signalPipe[0] >= 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, window.get(), [&window] {
            char buffer[16];
            while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            window->requestQuit();
        });
    }

    const int status = app.exec();
    window.reset();  // screens and their view models go before the application-wide objects
    signalNotifier.reset();
    // A signal from now on finds no descriptor to write to: the exit is under way.
    signalWriteEnd = -1;
    if (signalPipe[0] >= 0) {
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
    }
    return status;
}
