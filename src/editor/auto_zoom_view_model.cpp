#include "editor/auto_zoom_view_model.h"

#include <QtConcurrent/QtConcurrentRun>

#include "platform/background_answer.h"
#include "platform/worker_pool.h"

AutoZoomViewModel::AutoZoomViewModel(QObject* parent) : QObject(parent) {}

AutoZoomViewModel::~AutoZoomViewModel() {
    // The run works on copies only; stop it early and wait, so no report and no
    // result arrives after this object is gone.
    stop_->store(true);
    run_.waitForFinished();
}

AutoZoomService::ProgressCallback AutoZoomViewModel::progressHandler() {
    // Reports are posted with this object as context; the destructor waits for the
    // run, so the object is alive whenever the run posts.
    return [this](AutoZoomService::AnalysisPhase phase, double phaseProgress, double overallProgress) {
        QMetaObject::invokeMethod(
            this,
            [this, phase, phaseProgress, overallProgress] {
                setProgress(AutoZoomService::Progress{phase, phaseProgress, overallProgress});
            },
            Qt::QueuedConnection);
    };
}

void AutoZoomViewModel::setProgress(std::optional<AutoZoomService::Progress> progress) {
    if (progress == progress_) return;
    progress_ = progress;
    emit progressChanged();
}

void AutoZoomViewModel::refuse(const QString& reason) {
    if (isGenerating_ || error_ == reason) return;
    error_ = reason;
    emit errorChanged();
}

void AutoZoomViewModel::clearError() {
    if (!error_) return;
    error_.reset();
    emit errorChanged();
}

void AutoZoomViewModel::generate(AutoZoomService::Input input, std::function<void(std::vector<ZoomKeyframe>)> done) {
    if (isGenerating_) return;
    isGenerating_ = true;
    emit isGeneratingChanged();
    clearError();
    setProgress(std::nullopt);

    stop_ = std::make_shared<std::atomic<bool>>(false);
    const AutoZoomService service = service_;
    run_ = QtConcurrent::run(&workerPool(), [service, input = std::move(input), report = progressHandler(),
                                             stop = stop_] { return service.analyze(input, report, stop.get()); });
    whenFinished(this, run_, [this, done = std::move(done)] {
        std::vector<ZoomKeyframe> keyframes = run_.result();
        generatedCount_ = int(keyframes.size());
        emit generatedCountChanged();
        isGenerating_ = false;
        emit isGeneratingChanged();
        if (done) done(std::move(keyframes));
    });
}
