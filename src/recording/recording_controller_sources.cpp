// RecordingController's sources and devices: the display and window listing, their
// thumbnails, the camera and microphone lists, and the microphone's warm-up.
#include "recording/recording_controller.h"

#include <QtConcurrent/QtConcurrentRun>

#include "platform/background_answer.h"
#include "platform/worker_pool.h"
#include "platform/x11/x_display.h"
#include "recording/camera_capture_service.h"
#include "recording/audio_capture_service.h"
#include "recording/recording_log.h"

void RecordingController::listSources(std::function<void(std::optional<SourceListing>)> done) {
    struct Listing {
        std::optional<std::string> error;
        SourceListing sources;
    };
    auto listing = std::make_shared<Listing>();
    const std::string displayName = environment_.displayName;
    QFuture<void> work = QtConcurrent::run(&sourceWork_, [listing, displayName] {
        XDisplay display(displayName);
        if (!display) {
            listing->error =
                "Cannot open the X display" + (displayName.empty() ? std::string() : " " + displayName) + ".";
            return;
        }
        auto monitors = listXMonitors(display.get());
        if (!monitors) {
            listing->error = monitors.error();
            return;
        }
        auto windows = listXWindows(display.get());
        if (!windows) {
            listing->error = windows.error();
            return;
        }
        listing->sources.displays = std::move(monitors.value());
        listing->sources.windows = recordableWindows(windows.value());
    });
    whenFinished(this, work, [listing, done = std::move(done)] {
        if (listing->error) {
            logRecordingWarning("Failed to get shareable content: ", *listing->error);
            return done(std::nullopt);
        }
        done(std::move(listing->sources));
    });
}

namespace {

// One call's thumbnails on their way to the main thread, where alone it is read.
struct ThumbnailBatch {
    size_t remaining = 0;
    RecordingController::ThumbnailGrabbed grabbed;
    std::function<void()> done;
};

// Hands one source's thumbnail (or the failure to grab it) from the pool to
// `context`'s thread: `grabbed` gets a thumbnail, and `done` runs after the
// batch's last. Nothing is handed over once `context` is gone.
void handOver(QObject* context, const std::shared_ptr<ThumbnailBatch>& batch, size_t index,
              const Result<QImage, std::string>& thumbnail) {
    QImage image;
    if (thumbnail) image = thumbnail.value();
    else logRecordingWarning("Could not grab a thumbnail: ", thumbnail.error());
    QMetaObject::invokeMethod(
        context,
        [batch, index, image] {
            if (!image.isNull() && batch->grabbed) batch->grabbed(static_cast<int>(index), image);
            if (--batch->remaining == 0 && batch->done) batch->done();
        },
        Qt::QueuedConnection);
}

}  // namespace

void RecordingController::grabWindowThumbnails(const std::vector<XWindowInfo>& windows, ThumbnailGrabbed grabbed,
                                               std::function<void()> done) {
    if (windows.empty()) {
        if (done) done();
        return;
    }
    auto batch = std::make_shared<ThumbnailBatch>(ThumbnailBatch{windows.size(), std::move(grabbed), std::move(done)});
    // One task follows the covered windows' redraws (and mostly waits); the grabs
    // it hands out run beside it on the same pool.
    QThreadPool* pool = &sourceWork_;
    pool->start([this, pool, batch, windows, displayName = environment_.displayName] {
        ::grabWindowThumbnails(
            displayName, windows, [pool](std::function<void()> grab) { pool->start(std::move(grab)); },
            [this, batch](size_t index, Result<QImage, std::string> thumbnail) {
                handOver(this, batch, index, thumbnail);
            });
    });
}

void RecordingController::grabDisplayThumbnails(const std::vector<XMonitor>& displays, ThumbnailGrabbed grabbed,
                                                std::function<void()> done) {
    if (displays.empty()) {
        if (done) done();
        return;
    }
    auto batch = std::make_shared<ThumbnailBatch>(ThumbnailBatch{displays.size(), std::move(grabbed), std::move(done)});
    for (size_t i = 0; i < displays.size(); ++i) {
        sourceWork_.start([this, batch, i, display = displays[i], displayName = environment_.displayName] {
            handOver(this, batch, i, grabDisplayThumbnail(displayName, display));
        });
    }
}

void RecordingController::listDevices(std::function<void(DeviceListing)> done) {
    auto devices = std::make_shared<DeviceListing>();
    QFuture<void> listed = QtConcurrent::run(&sourceWork_, [devices, environment = environment_] {
        if (environment.requestCameraAccess && environment.requestCameraAccess() && environment.availableCameras) {
            devices->cameras = environment.availableCameras();
        }
        if (environment.requestMicrophoneAccess && environment.requestMicrophoneAccess() &&
            environment.availableMicrophones) {
            devices->microphones = environment.availableMicrophones();
        }
    });
    whenFinished(this, listed, [devices, done = std::move(done)] { done(std::move(*devices)); });
}

void RecordingController::restartAudioWarmUp(const RecordingChoice& choice) {
    ++warmUpGeneration_;
    if (audioWarmUpService_) {
        audioWarmUpService_->stopWarmUp();
        audioWarmUpService_.reset();
        emit audioWarmUpChanged();
    }
    if (!choice.isAudioEnabled || !choice.microphone) return;
    const MicrophoneDevice microphone = *choice.microphone;
    auto service = std::make_shared<AudioCaptureService>();
    auto error = std::make_shared<std::optional<std::string>>();
    const int generation = warmUpGeneration_;
    warmUpWork_ = QtConcurrent::run(&workerPool(), [service, microphone, error] {
        if (auto started = service->start(microphone); !started) *error = started.error();
    });
    whenFinished(this, warmUpWork_, [this, service, error, generation] {
        if (*error) {
            logRecordingWarning("Audio warm-up failed: ", **error);
            return;
        }
        if (generation != warmUpGeneration_) {
            service->stopWarmUp();  // a later restart replaced it
            return;
        }
        audioWarmUpService_ = service;
        emit audioWarmUpChanged();
    });
}
