// ExportViewModel: the export controller of one editor screen. Asks where the file
// goes, runs the export on a thread it owns, forwards progress with an estimate of
// the time left, and holds the outcome (the written file or the error's message)
// for the export card. Main thread only; the export's thread reaches it only
// through posted calls that die with it.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <QObject>
#include <QString>

#include "export/video_export_service.h"
#include "export_ui/save_file_chooser.h"
#include "model/edit_project.h"

class ExportViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)

public:
    // Seconds on a steady clock; tests inject their own.
    using Clock = std::function<double()>;
    using Revealer = std::function<void(const std::filesystem::path&)>;

    explicit ExportViewModel(std::unique_ptr<SaveFileChooser> chooser, QObject* parent = nullptr);
    // Cancels a running export and waits for its thread (the service removes its
    // temporary file); an open save dialog is closed and starts nothing.
    ~ExportViewModel() override;

    double progress() const { return progress_; }
    bool isExporting() const { return isExporting_; }
    const std::optional<std::filesystem::path>& exportedURL() const { return exportedURL_; }
    const std::optional<QString>& error() const { return error_; }
    // The failure's full text with the paths involved (the card's tooltip); set with error.
    const std::optional<QString>& errorDetail() const { return errorDetail_; }
    const std::optional<double>& estimatedTimeRemaining() const { return estimatedTimeRemaining_; }
    // A cancelled export's thread has not ended yet; startExport waits for it.
    bool isWindingDown() const { return thread_.joinable() && !isExporting_; }
    // The service of the current or last export, none before the first.
    const VideoExportService* exportService() const { return exportService_.get(); }

    // Asks for the output file and starts exporting a copy of `project`; returns at
    // once. Does nothing while an export runs, its file is being chosen, or a
    // cancelled export is still winding down. `checkedEnds`: where the editor's
    // players found the recording's pictures to end; the export checks the rest.
    void startExport(const EditProject& project, const SourceVideoEnds& checkedEnds = {});
    // The card's Cancel: the export stops at its next frame; isExporting falls now and
    // the error of the stopped export arrives when its thread ends.
    void cancelExport();
    // The card's Dismiss: forgets the outcome.
    void dismiss();
    // Reveals the exported file in the file manager; nothing without one.
    void showInFinder();

    // For a screen that goes while its export runs: the export goes on and writes its
    // file, and `model` deletes itself when it has ended; quitting the application
    // cancels it (its partial file is removed). An open save dialog is closed, and a
    // model with no export under way is deleted at once.
    static void releaseWhenDone(std::unique_ptr<ExportViewModel> model);

    void setClock(Clock clock) { clock_ = std::move(clock); }
    void setRevealer(Revealer revealer) { revealer_ = std::move(revealer); }
    void setExportOptions(VideoExportService::Options options) { options_ = std::move(options); }

    // The estimate of the time left after `elapsed` seconds at fraction `p`: from 2 %
    // on, elapsed ÷ p − elapsed (never below 0); below that the `previous` estimate.
    static std::optional<double> estimateRemaining(double elapsed, double p, std::optional<double> previous);

signals:
    void progressChanged();
    void isExportingChanged();
    void exportedURLChanged();
    void errorChanged();
    void estimatedTimeRemainingChanged();
    // Any of the above; the card redraws on it.
    void stateChanged();

private:
    void fileChosen(std::uint64_t generation, std::optional<std::filesystem::path> file);
    void progressArrived(std::uint64_t generation);
    struct ExportFailure {
        QString message;  // the card's text, the cause first
        QString detail;   // the full text
    };
    void exportEnded(std::uint64_t generation, std::optional<ExportFailure> failure, std::filesystem::path file);
    void setProgress(double value);
    void setExporting(bool value);
    void setExportedURL(std::optional<std::filesystem::path> value);
    void setError(std::optional<QString> value, std::optional<QString> detail = std::nullopt);
    void setEstimate(std::optional<double> value);

    std::unique_ptr<SaveFileChooser> chooser_;
    Clock clock_;
    Revealer revealer_;
    VideoExportService::Options options_;

    double progress_ = 0;
    bool isExporting_ = false;
    std::optional<std::filesystem::path> exportedURL_;
    std::optional<QString> error_;
    std::optional<QString> errorDetail_;
    std::optional<double> estimatedTimeRemaining_;

    std::unique_ptr<VideoExportService> exportService_;
    std::optional<double> exportStartTime_;
    std::optional<EditProject> pendingProject_;  // copied at startExport, until the file is chosen
    SourceVideoEnds pendingEnds_;                // with it
    // Each startExport gets a new number; reports of any other export are ignored.
    std::uint64_t generation_ = 0;
    bool isChoosing_ = false;
    bool deletesWhenDone_ = false;  // released by its screen: goes when the export ends
    // Latest fraction reported by the export thread and whether a hand-over is posted.
    std::atomic<double> latestProgress_{0};
    std::atomic<bool> progressPosted_{false};
    std::jthread thread_;  // declared last: joined before the members it uses go
};
