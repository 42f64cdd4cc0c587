/*
 * Probes whether the keystroke helper can listen to the keyboard. startProbe spawns the helper
 * with its lines routed to handleProbeLine, which sets isGranted on the ready line and stops the
 * poll. Until then, a 1.5 s timer calls checkHelperAlive, which clears isGranted once the helper
 * has exited. stop ends reading, terminates the helper and drops the timer, leaving isGranted as
 * it is. The README lookup supplies the help link that openInputMonitoringSettings opens.
 */
#include "recording/input_monitoring_service.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

InputMonitoringService& InputMonitoringService::shared() {
    // Parented to the application and never deleted here, so it lasts as long as the application
    // object; the first call must come after that object exists.
    static InputMonitoringService* instance = new InputMonitoringService(QCoreApplication::instance());
    return *instance;
}

InputMonitoringService::InputMonitoringService(QObject* parent)
    : QObject(parent), helperPath_(helperExecutablePath()),
      urlOpener_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {}

InputMonitoringService::~InputMonitoringService() { stop(); }

void InputMonitoringService::setGranted(bool granted) {
    // Emits only on a real change, so repeated ready lines or repeated exits signal once.
    if (isGranted_ == granted) return;
    isGranted_ = granted;
    emit isGrantedChanged(granted);
}

void InputMonitoringService::startProbe() {
    // A probe still running is kept; a helper that has exited is replaced by a new spawn.
    if (helper_ && helper_->process.isRunning()) return;
    if (!helperPath_) return;
    auto spawned = spawnKeystrokeHelper(*helperPath_, [this](std::string_view line) { handleProbeLine(line); });
    if (!spawned) return;  // nothing is reported: the banner simply stays
    helper_ = std::move(spawned.value());
    startPolling();
}

void InputMonitoringService::handleProbeLine(std::string_view line) {
    // Key lines that the probe helper prints later are ignored.
    if (!isHelperReadyLine(line)) return;
    stopPollTimer();
    setGranted(true);
}

void InputMonitoringService::stop() {
    if (helper_) {
        // The reader goes before the terminate, so no line from the dying helper reaches
        // handleProbeLine.
        helper_->reader.reset();
        helper_->process.terminate();
        helper_.reset();
    }
    stopPollTimer();
}

void InputMonitoringService::startPolling() {
    if (isGranted_) return;
    // Any running timer is replaced, so a repeated call restarts the interval rather than adding a
    // second timer.
    stopPollTimer();
    pollTimer_ = std::make_unique<QTimer>();
    pollTimer_->setInterval(kPollIntervalMs);
    connect(pollTimer_.get(), &QTimer::timeout, this, &InputMonitoringService::checkHelperAlive);
    pollTimer_->start();
}

void InputMonitoringService::stopPollTimer() { pollTimer_.reset(); }

void InputMonitoringService::checkHelperAlive() {
    // A pid of zero or less means no process to check.
    if (!helper_ || helper_->process.pid() <= 0) return;
    if (helper_->process.isRunning()) return;
    // The probe helper is gone (and reaped): nothing restarts it until startProbe.
    helper_.reset();
    setGranted(false);
}

void InputMonitoringService::openInputMonitoringSettings() {
    // The opener runs only when a README was found; the poll starts either way.
    if (const QUrl url = keyCaptureHelpUrl(); url.isValid() && !url.isEmpty() && urlOpener_) urlOpener_(url);
    startPolling();
}

QUrl InputMonitoringService::keyCaptureHelpUrl() { return readmeSectionUrl(QStringLiteral("key-capture")); }

QUrl InputMonitoringService::readmeSectionUrl(const QString& fragment) {
    return readmeSectionUrlFrom(QCoreApplication::applicationDirPath(), fragment);
}

QUrl InputMonitoringService::readmeSectionUrlFrom(const QString& programFolder, const QString& fragment) {
    // Installed: share/doc/ostraval/README.md beside bin (every build folder holds
    // a copy at the same place); otherwise the source folder this was built from.
    const QStringList candidates = {
        QDir(programFolder).filePath(QStringLiteral("../share/doc/ostraval/README.md")),
        QStringLiteral(OSTRAVAL_SOURCE_DIR "/README.md"),
    };
    // The first existing file wins, so an installed copy is preferred to the source tree;
    // canonicalFilePath resolves the "../", e.g. a program in /usr/bin gives a file under
    // /usr/share/doc.
    for (const QString& candidate : candidates) {
        const QFileInfo readme(candidate);
        if (readme.isFile()) {
            QUrl url = QUrl::fromLocalFile(readme.canonicalFilePath());
            url.setFragment(fragment);
            return url;
        }
    }
    return {};
}
