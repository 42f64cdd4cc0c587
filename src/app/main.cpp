// Ostraval's entry: the application-wide objects, the one window, and a clean exit on
// SIGINT and SIGTERM (a running recording is stopped and saved first).
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include "app/core/app_environment.h"
#include "app/core/app_view_model.h"
#include "app/core/notification_view_model.h"
#include "app/core/updater_controller.h"
#include "app/screen_wiring.h"
#include "app/shell/app_icon.h"
#include "app/shell/main_window.h"
#include "model/settings_manager.h"
#include "ui/dark_theme.h"

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    // Async-signal-safe hand-over to the event loop; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
    // The screen capture and input tracking need X11: use xcb unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ostraval"));
    QApplication::setApplicationName(QStringLiteral("Ostraval"));
    QApplication::setWindowIcon(appIcon());
    applyDarkTheme(app);

    UpdaterController updaterController;
    AppViewModel appViewModel(AppViewModel::Services::standard(), makeRecordingsLibrary());
    SettingsManager settingsManager;
    NotificationViewModel notificationViewModel;
    const AppEnvironment env{&appViewModel, &settingsManager, &notificationViewModel};

    auto window = std::make_unique<MainWindow>(env, wiredScreenFactories(), &updaterController);
    window->resize(1280, 800);
    window->show();

    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) == 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, window.get(), [&window] {
            char buffer[16];
            while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            window->requestQuit();
        });
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }

    const int status = app.exec();
    window.reset();  // screens and their view models go before the application-wide objects
    signalNotifier.reset();
    if (signalPipe[0] >= 0) {
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
    }
    return status;
}
