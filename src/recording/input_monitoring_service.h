// InputMonitoringService: tells whether key presses can be recorded. It runs the
// keystroke helper while the recording screen is shown and watches for its ready
// line, which the helper prints only once it can listen to the keyboard. One
// application-wide instance, living on the main thread.
#pragma once

#include "recording/keystroke_helper_process.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTimer;

class InputMonitoringService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isGranted READ isGranted WRITE setGranted NOTIFY isGrantedChanged)
public:
    static constexpr int kPollIntervalMs = 1500;

    // The single instance, created on first use (after the QCoreApplication).
    static InputMonitoringService& shared();

    explicit InputMonitoringService(QObject* parent = nullptr);
    ~InputMonitoringService() override;

    bool isGranted() const { return isGranted_; }
    void setGranted(bool granted);

    // Starts the probe helper unless one is alive.
    void startProbe();
    // Ends the probe: stops reading, terminates and reaps the helper, stops the poll.
    // isGranted keeps its value.
    void stop();
    // Starts the 1.5 s liveness poll unless isGranted is true.
    void startPolling();
    // Shows the README's section on key capture (Linux has no settings pane for it),
    // then starts the poll.
    void openInputMonitoringSettings();
    // One tick of the poll: a probe helper that has exited clears isGranted.
    void checkHelperAlive();

    // The probe helper's process id; 0 when none runs (or it has been reaped).
    int helperPID() const { return helper_ ? helper_->process.pid() : 0; }
    bool isPolling() const { return pollTimer_ != nullptr; }

    // Where the helper is looked for (helperExecutablePath by default) and how the
    // help page is opened (the desktop's URL handler by default); tests replace them.
    void setHelperPath(std::optional<std::string> path) { helperPath_ = std::move(path); }
    const std::optional<std::string>& helperPath() const { return helperPath_; }
    void setUrlOpener(std::function<void(const QUrl&)> opener) { urlOpener_ = std::move(opener); }

    // The README's section on key capture, or an empty URL when no README is found.
    static QUrl keyCaptureHelpUrl();
    // A section of the README (installed or in the source tree), by its anchor; an
    // empty URL when no README is found.
    static QUrl readmeSectionUrl(const QString& fragment);
    // The same for a program that lies in `programFolder`.
    static QUrl readmeSectionUrlFrom(const QString& programFolder, const QString& fragment);

signals:
    void isGrantedChanged(bool isGranted);

private:
    void handleProbeLine(std::string_view line);
    void stopPollTimer();

    bool isGranted_ = false;
    std::unique_ptr<QTimer> pollTimer_;
    std::optional<KeystrokeHelperProcess> helper_;
    std::optional<std::string> helperPath_;
    std::function<void(const QUrl&)> urlOpener_;
};
