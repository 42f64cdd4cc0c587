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

// Grabs a thumbnail of each of `sources` on `pool`, all at once, and when the last
// has finished hands those that could be grabbed, by index, to `done` on the main
// thread (at once when there are none). Nothing is handed over once `context` is gone.
template <typename Source, typename Grab>
void grabSourceThumbnails(QObject* context, QThreadPool* pool, const std::string& displayName,
                          const std::vector<Source>& sources, Grab grab, std::function<void(QMap<int, QImage>)> done) {
    if (sources.empty()) return done({});
    auto collected = std::make_shared<QMap<int, QImage>>();
    auto remaining = std::make_shared<size_t>(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        QFuture<QImage> grabbed = QtConcurrent::run(pool, [grab, displayName, source = sources[i]] {
            auto image = grab(displayName, source);
            return image ? image.value() : QImage();
        });
        whenFinished(context, grabbed, [grabbed, i, collected, remaining, done] {
            const QImage image = grabbed.result();
            if (!image.isNull()) collected->insert(static_cast<int>(i), image);
            if (--*remaining == 0) done(*collected);
        });
    }
}

}  // namespace

void RecordingController::grabWindowThumbnails(const std::vector<XWindowInfo>& windows,
                                               std::function<void(QMap<int, QImage>)> done) {
    grabSourceThumbnails(
        this, &sourceWork_, environment_.displayName, windows,
        [](const std::string& name, const XWindowInfo& window) { return grabWindowThumbnail(name, window); },
        std::move(done));
}

void RecordingController::grabDisplayThumbnails(const std::vector<XMonitor>& displays,
                                                std::function<void(QMap<int, QImage>)> done) {
    grabSourceThumbnails(
        this, &sourceWork_, environment_.displayName, displays,
        [](const std::string& name, const XMonitor& display) { return grabDisplayThumbnail(name, display); },
        std::move(done));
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
