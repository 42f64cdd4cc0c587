#include "app/core/app_view_model.h"

#include <chrono>

#include <QDesktopServices>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/background_answer.h"
#include "platform/x11_capture/x_screen_grabber.h"
#include "recording/input_monitoring_service.h"
#include "recording/recording_status_bar_service.h"

// One handed-over recording, from enterRecordingMode to its end.
struct AppViewModel::RecordingSession {
    QPointer<QObject> viewModel;
    StopAction stop;
    bool stopping = false;  // a stop has been started
    bool forExit = false;   // the application quits once it is done
    std::vector<Completion> afterStop;
};

AppViewModel::Services AppViewModel::Services::standard() {
    Services services;
    services.probe = [](QObject* context, std::function<void(bool)> done) {
        // Opening the display and grabbing a pixel may block on a slow X server: off the
        // main thread, answered on the context's thread (and dropped with it).
        runInBackground(
            context, [] { return checkXScreenCapture(std::string()).ok(); },
            [done = std::move(done)](bool granted) { done(granted); });
    };
    services.openUrl = [](const QUrl& url) {
        // The result of opening is not needed: nothing else can be done about it.
        QDesktopServices::openUrl(url);
    };
    services.isTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return services;
}

AppViewModel::AppViewModel(QObject* parent) : AppViewModel(Services::standard(), nullptr, parent) {}

AppViewModel::AppViewModel(Services services, std::unique_ptr<RecordingsLibrary> library, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    setLibrary(std::move(library));
    performInitialCheck();
}

AppViewModel::~AppViewModel() {
    if (statusBarService_) statusBarService_->stop();
}

void AppViewModel::setCurrentMode(const AppMode& mode) {
    if (mode == currentMode_) return;
    currentMode_ = mode;
    emit currentModeChanged(currentMode_);
}

void AppViewModel::setShowSettings(bool show) {
    if (show == showSettings_) return;
    showSettings_ = show;
    emit showSettingsChanged(showSettings_);
}

void AppViewModel::setLibrary(std::unique_ptr<RecordingsLibrary> library) {
    library_ = library ? std::move(library) : std::make_unique<EmptyRecordingsLibrary>();
}

// --- permission

void AppViewModel::performInitialCheck() {
    hasScreenRecordingPermission([this](bool granted) {
        QTimer::singleShot(services_.startupWaitMs, this, [this, granted] { applyPermissionResult(granted); });
    });
}

void AppViewModel::hasScreenRecordingPermission(std::function<void(bool)> done) {
    if (!services_.probe) {
        done(false);
        return;
    }
    services_.probe(this, std::move(done));
}

void AppViewModel::applyPermissionResult(bool granted) {
    // Only the splash and the permission screen wait for this answer; anywhere else the
    // user has moved on and a late answer must not pull them away.
    if (!currentMode_.is(AppMode::Kind::splash) && !currentMode_.is(AppMode::Kind::permission)) return;
    if (granted) showLibrary();
    else setCurrentMode(AppMode::permission());
}

void AppViewModel::checkPermission(Completion done) {
    hasScreenRecordingPermission([this, done = std::move(done)](bool granted) {
        applyPermissionResult(granted);
        if (done) done();
    });
}

void AppViewModel::requestScreenRecordingPermission(Completion done) {
    hasScreenRecordingPermission([this, done = std::move(done)](bool granted) {
        if (granted) {
            applyPermissionResult(true);
        } else if (const QUrl url = screenRecordingHelpUrl(); url.isValid() && !url.isEmpty() && services_.openUrl) {
            services_.openUrl(url);
        }
        if (done) done();
    });
}

QUrl AppViewModel::screenRecordingHelpUrl() {
    return InputMonitoringService::readmeSectionUrl(QStringLiteral("screen-recording"));
}

// --- recording hand-off

void AppViewModel::enterRecordingMode(QObject* recordingViewModel, StopAction stop) {
    if (session_) endSession(session_);  // an earlier hand-off that never finished
    // Only a tray item can stop a recording while the window is minimised.
    const bool hasTray = services_.isTrayAvailable && services_.isTrayAvailable();
    if (hasTray && services_.minimizeWindow) services_.minimizeWindow();

    auto session = std::make_shared<RecordingSession>();
    session->viewModel = recordingViewModel;
    session->stop = std::move(stop);
    session_ = session;

    statusBarService_ = std::make_unique<RecordingStatusBarService>();
    QPointer<AppViewModel> self(this);
    // Without a tray the item shows nothing; the recording screen's own stop serves.
    (void)statusBarService_->start(std::chrono::system_clock::now(), [self] {
        if (self) self->statusBarStopHandler();
    });
}

void AppViewModel::statusBarStopHandler() {
    const std::shared_ptr<RecordingSession> session = session_;
    if (!session || session->stopping) return;
    session->stopping = true;
    if (!session->viewModel || !session->stop) {
        if (session->forExit) endSession(session);
        else finishRecording(std::nullopt);
        return;
    }

    QPointer<AppViewModel> self(this);
    auto completed = std::make_shared<bool>(false);
    auto complete = [self, session, completed](std::optional<std::filesystem::path> folder) {
        if (*completed) return;
        *completed = true;
        // The recording may have been finished another way meanwhile (its screen's own
        // stop): then this answer is stale and changes nothing.
        if (!self || self->session_ != session) return;
        if (session->forExit) self->endSession(session);
        else self->finishRecording(std::move(folder));
    };
    // A view model destroyed in the middle of its stop never answers: count it as no folder.
    connect(session->viewModel, &QObject::destroyed, this, [complete] { complete(std::nullopt); });
    session->stop(complete);
}

void AppViewModel::endSession(const std::shared_ptr<RecordingSession>& session) {
    if (statusBarService_) {
        statusBarService_->stop();
        statusBarService_.reset();
    }
    if (session_ == session) session_.reset();
    if (session) {
        std::vector<Completion> waiting = std::move(session->afterStop);
        session->afterStop.clear();
        for (Completion& done : waiting) {
            if (done) done();
        }
    }
}

void AppViewModel::finishRecording(std::optional<std::filesystem::path> folder) {
    endSession(session_);
    if (services_.restoreWindow) services_.restoreWindow();
    if (folder) {
        setCurrentMode(AppMode::editing(*folder));
    } else {
        showLibrary();
    }
}

void AppViewModel::stopRecordingForExit(Completion done) {
    if (!session_) {
        if (done) done();
        return;
    }
    session_->forExit = true;
    session_->afterStop.push_back(std::move(done));
    statusBarStopHandler();  // joins a stop already running
}

// --- library

void AppViewModel::loadRecordings() {
    recordings_ = library_->listRecordings();
    emit recordingsChanged();
}

Result<void, std::string> AppViewModel::deleteRecording(const RecordingItem& item) {
    auto result = library_->deleteRecording(item);
    if (result) loadRecordings();
    return result;
}

Result<void, std::string> AppViewModel::deleteRecordings(const std::vector<RecordingItem>& items) {
    std::optional<std::string> firstError;
    for (const RecordingItem& item : items) {
        auto result = library_->deleteRecording(item);
        if (!result && !firstError) firstError = result.error();
    }
    loadRecordings();
    if (firstError) return fail(*firstError);
    return {};
}

Result<void, std::string> AppViewModel::renameRecording(const RecordingItem& item, const std::string& newName) {
    auto result = library_->renameRecording(item, newName);
    if (result) loadRecordings();
    return result;
}

void AppViewModel::showLibrary() {
    setCurrentMode(AppMode::home());
    loadRecordings();
}
