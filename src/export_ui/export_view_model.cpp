/*
 * Drives one export at a time. startExport copies the project and asks for a file, and fileChosen
 * starts a thread that runs a VideoExportService. Progress reaches the main thread through queued
 * calls, coalesced by an atomic flag, and exportEnded joins the thread and records either the file
 * or the error. Every callback carries the generation number of the export that made it and is
 * dropped if a newer start has bumped that number or the state has moved on. Each setter emits its
 * own signal and then stateChanged, but only on a real change.
 */
#include "export_ui/export_view_model.h"

#include <chrono>
#include <cmath>

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

#include "export/export_log.h"
#include "export_ui/file_revealer.h"

namespace {

// The epoch is arbitrary; only differences from exportStartTime_ are used.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ExportViewModel::ExportViewModel(std::unique_ptr<SaveFileChooser> chooser, QObject* parent)
    : QObject(parent), chooser_(std::move(chooser)), clock_(steadySeconds), revealer_(revealInFileManager) {}

ExportViewModel::~ExportViewModel() {
    // Close an open dialog first: its answer must not start anything.
    chooser_.reset();
    // Cancelling before the join lets the service stop at its next frame instead of finishing the
    // whole file.
    if (exportService_) {
        exportService_->setCancelled(true);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // Reports the thread posted before it ended are dropped with this object.
}

// With elapsed 30 s at p 0.25, the estimate is 30 / 0.25 − 30 = 90 s. The negated comparison also
// keeps the previous estimate for a NaN fraction, and p = 0.02 exactly keeps it too. A fraction
// above 1 is clamped: 10 / 2 − 10 = −5 gives 0.
std::optional<double> ExportViewModel::estimateRemaining(double elapsed, double p, std::optional<double> previous) {
    if (!(p > 0.02) || !std::isfinite(elapsed)) {
        return previous;
    }
    return std::max(elapsed / p - elapsed, 0.0);
}

void ExportViewModel::startExport(const EditProject& project, const SourceVideoEnds& checkedEnds) {
    // A joinable thread with isExporting false is a cancelled export still winding down; starting
    // now would overwrite thread_ while it runs.
    if (isExporting_ || isChoosing_ || thread_.joinable()) {
        return;
    }
    ++generation_;
    // The outcome is cleared before the dialog opens, so the card shows "Exporting" while the file
    // is chosen.
    setExporting(true);
    setProgress(0);
    setError(std::nullopt);
    setExportedURL(std::nullopt);
    setEstimate(std::nullopt);
    exportStartTime_.reset();
    pendingProject_ = project;
    pendingEnds_ = checkedEnds;
    isChoosing_ = true;
    if (!chooser_) {
        // Without a chooser there is no file, so fileChosen ends the export at once.
        fileChosen(generation_, std::nullopt);
        return;
    }
    const std::uint64_t generation = generation_;
    // The QPointer and the captured generation make an answer that arrives after destruction, or
    // after a newer start, do nothing.
    QPointer<ExportViewModel> self(this);
    chooser_->chooseSaveFile(defaultExportFileName(QDateTime::currentDateTime()),
                             [self, generation](std::optional<std::filesystem::path> file) {
                                 if (self) {
                                     self->fileChosen(generation, std::move(file));
                                 }
                             });
}

void ExportViewModel::fileChosen(std::uint64_t generation, std::optional<std::filesystem::path> file) {
    // Cancelling during the dialog leaves isChoosing_ set but clears isExporting_, so the answer
    // is then dropped by the check below.
    if (generation != generation_ || !isChoosing_) {
        return;
    }
    isChoosing_ = false;
    std::optional<EditProject> project = std::move(pendingProject_);
    pendingProject_.reset();
    if (!file || file->empty() || !project || !isExporting_) {
        setExporting(false);
        return;
    }
    // A new service for each export. Because startExport refuses while the thread is joinable,
    // exportService_ is never replaced while the thread uses the raw pointer.
    exportService_ = std::make_unique<VideoExportService>();
    exportStartTime_ = clock_();
    latestProgress_.store(0);
    progressPosted_.store(false);
    VideoExportService* service = exportService_.get();
    VideoExportService::Options options = options_;
    options.checkedEnds = pendingEnds_;
    const std::filesystem::path url = *file;
    thread_ = std::jthread([this, service, project = std::move(*project), url, options, generation]() mutable {
        // exchange returns false only for the first report since the last hand-over. So 100
        // reports between two main-thread turns post a single call, and that call reads the newest
        // fraction.
        auto progress = [this, generation](double p) {
            latestProgress_.store(p);
            // One hand-over at a time; it reads the newest fraction when it runs.
            if (!progressPosted_.exchange(true)) {
                QMetaObject::invokeMethod(
                    this, [this, generation] { progressArrived(generation); }, Qt::QueuedConnection);
            }
        };
        auto result = service->exportProject(std::move(project), url, progress, options);
        std::optional<ExportFailure> failure;
        if (!result.ok()) {
            failure = ExportFailure{QString::fromStdString(result.error().errorDescription()),
                                    QString::fromStdString(result.error().fullDescription())};
        }
        // The thread's last act. exportEnded can therefore join it without blocking for long.
        QMetaObject::invokeMethod(
            this, [this, generation, failure, url] { exportEnded(generation, failure, url); }, Qt::QueuedConnection);
    });
}

void ExportViewModel::progressArrived(std::uint64_t generation) {
    // The flag is cleared before the stale check, so a later report can post again.
    progressPosted_.store(false);
    if (generation != generation_ || !isExporting_) {
        return;
    }
    const double p = latestProgress_.load();
    setProgress(p);
    // No estimate before a start time exists, which is set only once a file is chosen.
    if (exportStartTime_) {
        setEstimate(estimateRemaining(clock_() - *exportStartTime_, p, estimatedTimeRemaining_));
    }
}

void ExportViewModel::releaseWhenDone(std::unique_ptr<ExportViewModel> model) {
    if (!model) {
        return;
    }
    model->chooser_.reset();  // its dialog belongs to the screen that goes
    auto* app = QCoreApplication::instance();
    // Returning here lets the unique_ptr delete the model: with no thread there is nothing to wait
    // for.
    if (!app || !model->thread_.joinable()) {
        return;  // nothing runs (or nothing could deliver its end): deleted here
    }
    ExportViewModel* self = model.release();
    self->deletesWhenDone_ = true;
    // Parenting to the application keeps the model alive after its screen goes. exportEnded then
    // schedules its deletion.
    self->setParent(app);
    // Quitting cancels and joins the export while the application still stands.
    connect(app, &QCoreApplication::aboutToQuit, self, [self] { delete self; });
}

void ExportViewModel::exportEnded(std::uint64_t generation, std::optional<ExportFailure> failure,
                                  std::filesystem::path file) {
    // The join comes before the generation check, so even a stale report frees the thread and lets
    // a released model delete itself.
    if (thread_.joinable()) {
        thread_.join();  // it posted this as its last act
    }
    if (deletesWhenDone_) {
        deleteLater();
    }
    if (failure) {
        qCCritical(lcExport, "Ostraval: the export to \"%s\" failed: %s", file.c_str(),
                   qUtf8Printable(failure->detail));
    }
    if (generation != generation_) {
        return;
    }
    if (failure) {
        setError(failure->message, failure->detail);
    } else {
        // The last fraction may still be on its way; the file is whole.
        if (progressPosted_.load()) {
            setProgress(latestProgress_.load());
        }
        setExportedURL(file);
    }
    setEstimate(std::nullopt);
    setExporting(false);
}

// isExporting falls at once while the thread may still run, which makes isWindingDown true until
// exportEnded joins it.
void ExportViewModel::cancelExport() {
    if (exportService_ && thread_.joinable()) {
        exportService_->setCancelled(true);
    }
    setExporting(false);
}

void ExportViewModel::dismiss() {
    setExportedURL(std::nullopt);
    setError(std::nullopt);
}

void ExportViewModel::showInFinder() {
    if (exportedURL_ && revealer_) {
        revealer_(*exportedURL_);
    }
}

void ExportViewModel::setProgress(double value) {
    // An equal value emits nothing, so repeated reports of the same fraction cause no redraw.
    if (progress_ == value) return;
    progress_ = value;
    emit progressChanged();
    emit stateChanged();
}

void ExportViewModel::setExporting(bool value) {
    if (isExporting_ == value) return;
    isExporting_ = value;
    emit isExportingChanged();
    emit stateChanged();
}

void ExportViewModel::setExportedURL(std::optional<std::filesystem::path> value) {
    if (exportedURL_ == value) return;
    exportedURL_ = std::move(value);
    emit exportedURLChanged();
    emit stateChanged();
}

void ExportViewModel::setError(std::optional<QString> value, std::optional<QString> detail) {
    if (error_ == value && errorDetail_ == detail) return;
    error_ = std::move(value);
    errorDetail_ = std::move(detail);
    emit errorChanged();
    emit stateChanged();
}

void ExportViewModel::setEstimate(std::optional<double> value) {
    if (estimatedTimeRemaining_ == value) return;
    estimatedTimeRemaining_ = value;
    emit estimatedTimeRemainingChanged();
    emit stateChanged();
}
