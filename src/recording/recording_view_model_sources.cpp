// RecordingViewModel's sources and devices: the display and window listing with
// thumbnails, the camera and microphone lists, and the microphone's warm-up.
#include "recording/recording_view_model.h"

#include <QtConcurrent/QtConcurrentRun>

#include "platform/background_answer.h"
#include "platform/worker_pool.h"
#include "platform/x11/x_display.h"
#include "recording/camera_capture_service.h"
#include "recording/microphone_capture_service.h"
#include "recording/recording_view_model_support.h"

// Results travel between threads in shared_ptr holders that the worker fills and the main thread
// reads after the future finishes. The steps run in a fixed chain: list sources, set them, grab
// window thumbnails, then display thumbnails, then list devices, then restart the warm-up, then
// emit refreshFinished. A listing error emits refreshFinished at once and leaves every list as it
// was.
void RecordingViewModel::refreshSources() {
    struct Listing {
        std::optional<std::string> error;
        std::vector<XMonitor> displays;
        std::vector<XWindowInfo> windows;
    };
    auto listing = std::make_shared<Listing>();
    const std::string displayName = environment_.displayName;
    QFuture<void> work = QtConcurrent::run(&sourceWork_, [listing, displayName] {
        // The worker opens its own display connection and stops at the first failure. With
        // displayName ":1" the message reads "Cannot open the X display :1."; with an empty name
        // it reads "Cannot open the X display."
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
        listing->displays = std::move(monitors.value());
        // Only windows that recordableWindows keeps are offered, and they are assigned only after
        // both listings succeed.
        listing->windows = recordableWindows(windows.value());
    });
    whenFinished(this, work, [this, listing] {
        if (listing->error) {
            printLine("Failed to get shareable content: ", *listing->error);
            emit refreshFinished();
            return;
        }
        setAvailableDisplays(std::move(listing->displays));
        setAvailableWindows(std::move(listing->windows));
        // The display thumbnails start only after every window thumbnail grab has finished, so
        // both sets are in place before devices are listed.
        loadWindowThumbnails([this] {
            loadDisplayThumbnails([this] {
                struct Devices {
                    std::optional<std::vector<CameraDevice>> cameras;
                    std::optional<std::vector<AudioSourceDevice>> microphones;
                };
                auto devices = std::make_shared<Devices>();
                // environment_ is copied into the job, so the worker never reads the member
                // itself.
                QFuture<void> listed = QtConcurrent::run(&sourceWork_, [devices, environment = environment_] {
                    // A list is filled only when its access request returns true and its lister is
                    // set. Otherwise the optional stays empty and the main thread keeps the
                    // current list.
                    if (environment.requestCameraAccess && environment.requestCameraAccess() &&
                        environment.availableCameras) {
                        devices->cameras = environment.availableCameras();
                    }
                    if (environment.requestMicrophoneAccess && environment.requestMicrophoneAccess() &&
                        environment.availableMicrophones) {
                        devices->microphones = environment.availableMicrophones();
                    }
                });
                whenFinished(this, listed, [this, devices] {
                    if (devices->cameras) {
                        // An empty camera list marks the camera as unavailable, and the list is
                        // still replaced with it.
                        setCameraAvailable(!devices->cameras->empty());
                        setAvailableCameras(std::move(*devices->cameras));
                    }
                    if (devices->microphones) setAvailableMicrophones(std::move(*devices->microphones));
                    // This runs after the microphone list is replaced, so the selected index is
                    // checked against the new list.
                    restartAudioWarmUp();
                    emit refreshFinished();
                });
            });
        });
    });
}

void RecordingViewModel::restartAudioWarmUp() {
    // Each restart bumps the generation. A start that finishes after a later restart sees a
    // different number and stops its own service.
    ++warmUpGeneration_;
    if (audioWarmUpService_) {
        audioWarmUpService_->stopWarmUp();
        audioWarmUpService_.reset();
        emit audioWarmUpChanged();
    }
    // Example: with two microphones, index 2 or -1 means no warm-up. The old service is already
    // gone by this point.
    if (!isAudioEnabled_ || selectedMicrophoneIndex_ < 0 ||
        selectedMicrophoneIndex_ >= static_cast<int>(availableMicrophones_.size())) {
        return;
    }
    // The device is copied so the worker never touches availableMicrophones_.
    const AudioSourceDevice microphone = availableMicrophones_[static_cast<size_t>(selectedMicrophoneIndex_)];
    auto service = std::make_shared<AudioCaptureService>();
    auto error = std::make_shared<std::optional<std::string>>();
    const int generation = warmUpGeneration_;
    warmUpWork_ = QtConcurrent::run(&workerPool(), [service, microphone, error] {
        if (auto started = service->start(microphone); !started) *error = started.error();
    });
    whenFinished(this, warmUpWork_, [this, service, error, generation] {
        // On failure nothing is stored, so audioWarmUpService_ stays empty until the next restart.
        if (*error) {
            printLine("Audio warm-up failed: ", **error);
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

namespace {

// Grabs a thumbnail of each of `sources` on `pool`, all at once, and when the last
// has finished hands those that could be grabbed, by index, to `deliver` on the main
// thread (at once when there are none), then calls `done` if set. Nothing is handed
// over once `context` is gone.
template <typename Source, typename Grab>
void grabThumbnails(QObject* context, QThreadPool* pool, const std::string& displayName,
                    const std::vector<Source>& sources, Grab grab, std::function<void(QMap<int, QImage>)> deliver,
                    std::function<void()> done) {
    // With no sources, deliver and done run at once, in the caller's call.
    if (sources.empty()) {
        deliver({});
        if (done) done();
        return;
    }
    auto collected = std::make_shared<QMap<int, QImage>>();
    // Every completion handler runs on the main thread, so the plain counter needs no lock. With 3
    // sources it goes 3, 2, 1, 0, and the handler that reaches 0 delivers, whatever order the
    // grabs finish in.
    auto remaining = std::make_shared<size_t>(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        QFuture<QImage> grabbed = QtConcurrent::run(pool, [grab, displayName, source = sources[i]] {
            auto image = grab(displayName, source);
            return image ? image.value() : QImage();
        });
        whenFinished(context, grabbed, [grabbed, i, collected, remaining, deliver, done] {
            const QImage image = grabbed.result();
            // A failed grab comes back as a null image and is left out, so keys can have gaps. If
            // windows 0 and 2 of 3 are grabbed, the keys are {0, 2}.
            if (!image.isNull()) collected->insert(static_cast<int>(i), image);
            if (--*remaining == 0) {
                deliver(*collected);
                if (done) done();
            }
        });
    }
}

}  // namespace

// Thumbnails are keyed by position in availableWindows_ as it stands when the grabs start.
void RecordingViewModel::loadWindowThumbnails(std::function<void()> done) {
    grabThumbnails(
        this, &sourceWork_, environment_.displayName, availableWindows_,
        [](const std::string& name, const XWindowInfo& window) { return grabWindowThumbnail(name, window); },
        [this](QMap<int, QImage> thumbnails) { setWindowThumbnails(std::move(thumbnails)); }, std::move(done));
}

// Same as the window case, keyed by position in availableDisplays_.
void RecordingViewModel::loadDisplayThumbnails(std::function<void()> done) {
    grabThumbnails(
        this, &sourceWork_, environment_.displayName, availableDisplays_,
        [](const std::string& name, const XMonitor& display) { return grabDisplayThumbnail(name, display); },
        [this](QMap<int, QImage> thumbnails) { setDisplayThumbnails(std::move(thumbnails)); }, std::move(done));
}
