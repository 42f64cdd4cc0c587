// RecordingViewModel's sources and devices: the display and window listing with
// thumbnails, the camera and microphone lists, and the microphone's warm-up.
#include "recording/recording_view_model.h"

#include <QtConcurrent/QtConcurrentRun>

#include "platform/x11/x_display.h"
#include "recording/camera_capture_service.h"
#include "recording/microphone_capture_service.h"
#include "recording/recording_view_model_support.h"

void RecordingViewModel::refreshSources() {
    struct Listing {
        std::optional<std::string> error;
        std::vector<XMonitor> displays;
        std::vector<XWindowInfo> windows;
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
        listing->displays = std::move(monitors.value());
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
        loadWindowThumbnails([this] {
            loadDisplayThumbnails([this] {
                struct Devices {
                    std::optional<std::vector<CameraDevice>> cameras;
                    std::optional<std::vector<AudioSourceDevice>> microphones;
                };
                auto devices = std::make_shared<Devices>();
                QFuture<void> listed = QtConcurrent::run(&sourceWork_, [devices, environment = environment_] {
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
                        setCameraAvailable(!devices->cameras->empty());
                        setAvailableCameras(std::move(*devices->cameras));
                    }
                    if (devices->microphones) setAvailableMicrophones(std::move(*devices->microphones));
                    restartAudioWarmUp();
                    emit refreshFinished();
                });
            });
        });
    });
}

void RecordingViewModel::restartAudioWarmUp() {
    ++warmUpGeneration_;
    if (audioWarmUpService_) {
        audioWarmUpService_->stopWarmUp();
        audioWarmUpService_.reset();
        emit audioWarmUpChanged();
    }
    if (!isAudioEnabled_ || selectedMicrophoneIndex_ < 0 ||
        selectedMicrophoneIndex_ >= static_cast<int>(availableMicrophones_.size())) {
        return;
    }
    const AudioSourceDevice microphone = availableMicrophones_[static_cast<size_t>(selectedMicrophoneIndex_)];
    auto service = std::make_shared<AudioCaptureService>();
    auto error = std::make_shared<std::optional<std::string>>();
    const int generation = warmUpGeneration_;
    warmUpWork_ = QtConcurrent::run([service, microphone, error] {
        if (auto started = service->start(microphone); !started) *error = started.error();
    });
    whenFinished(this, warmUpWork_, [this, service, error, generation] {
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

void RecordingViewModel::loadWindowThumbnails(std::function<void()> done) {
    const std::vector<XWindowInfo> windows = availableWindows_;
    auto collected = std::make_shared<QMap<int, QImage>>();
    auto remaining = std::make_shared<size_t>(windows.size());
    if (windows.empty()) {
        setWindowThumbnails({});
        if (done) done();
        return;
    }
    for (size_t i = 0; i < windows.size(); ++i) {
        QFuture<QImage> grabbed =
            QtConcurrent::run(&sourceWork_, [name = environment_.displayName, window = windows[i]] {
                auto image = grabWindowThumbnail(name, window);
                return image ? image.value() : QImage();
            });
        whenFinished(this, grabbed, [this, grabbed, i, collected, remaining, done] {
            const QImage image = grabbed.result();
            if (!image.isNull()) collected->insert(static_cast<int>(i), image);
            if (--*remaining == 0) {
                setWindowThumbnails(*collected);
                if (done) done();
            }
        });
    }
}

void RecordingViewModel::loadDisplayThumbnails(std::function<void()> done) {
    const std::vector<XMonitor> displays = availableDisplays_;
    auto collected = std::make_shared<QMap<int, QImage>>();
    auto remaining = std::make_shared<size_t>(displays.size());
    if (displays.empty()) {
        setDisplayThumbnails({});
        if (done) done();
        return;
    }
    for (size_t i = 0; i < displays.size(); ++i) {
        QFuture<QImage> grabbed =
            QtConcurrent::run(&sourceWork_, [name = environment_.displayName, display = displays[i]] {
                auto image = grabDisplayThumbnail(name, display);
                return image ? image.value() : QImage();
            });
        whenFinished(this, grabbed, [this, grabbed, i, collected, remaining, done] {
            const QImage image = grabbed.result();
            if (!image.isNull()) collected->insert(static_cast<int>(i), image);
            if (--*remaining == 0) {
                setDisplayThumbnails(*collected);
                if (done) done();
            }
        });
    }
}
