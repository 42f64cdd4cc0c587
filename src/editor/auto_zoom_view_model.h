// AutoZoomViewModel: the observable state of the editor's automatic zoom runs
// (whether one runs, its last progress report, how many keyframes the last run
// made). Owned by EditorViewModel for its whole life; read by the inspector and
// AutoZoomProgressView. Main thread only; the analysis runs on the worker pool
// and is waited for when this object goes away.
#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/auto_zoom_service.h"
#include "model/zoom_keyframe.h"

class AutoZoomViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(int generatedCount READ generatedCount NOTIFY generatedCountChanged)
public:
    explicit AutoZoomViewModel(QObject* parent = nullptr);
    // Stops a run under way and waits for it; its result is dropped.
    ~AutoZoomViewModel() override;

    bool isGenerating() const { return isGenerating_; }
    const std::optional<AutoZoomService::Progress>& progress() const { return progress_; }
    const std::optional<QString>& error() const { return error_; }
    int generatedCount() const { return generatedCount_; }
    const AutoZoomService& service() const { return service_; }

    // The callback a run hands to the service: callable from any thread, it posts
    // each report to this object on the main thread (dropped once it is gone).
    AutoZoomService::ProgressCallback progressHandler();

    // No run: why none can be made, kept as the error until the next run starts or
    // clearError.
    void refuse(const QString& reason);
    void clearError();

    // Starts a run: isGenerating true, error and progress cleared, then the analysis
    // on the thread pool. When it finishes (on the main thread) generatedCount and
    // isGenerating are set and `done` gets the keyframes. Never called for a run
    // that this object stopped at its destruction.
    void generate(AutoZoomService::Input input, std::function<void(std::vector<ZoomKeyframe>)> done);

signals:
    void isGeneratingChanged();
    void progressChanged();
    void errorChanged();
    void generatedCountChanged();

private:
    void setProgress(std::optional<AutoZoomService::Progress> progress);

    bool isGenerating_ = false;
    std::optional<AutoZoomService::Progress> progress_;
    std::optional<QString> error_;
    int generatedCount_ = 0;
    AutoZoomService service_;
    QFuture<std::vector<ZoomKeyframe>> run_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
};
