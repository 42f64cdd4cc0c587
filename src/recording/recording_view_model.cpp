/*
 * Holds the recording screen's lists and choices, turns them into a RecordingChoice for the
 * controller, and passes the controller's state signals on. The constructor connects those signals
 * once. refreshSources chains a source listing, then two thumbnail loads joined by a shared
 * counter, then a device listing and a warm-up restart. Each thumbnail load carries a number, so
 * late images from an earlier load are dropped. Countdown, start and stop go to the controller
 * with choice() read at the moment of the call.
 */
#include "recording/recording_view_model.h"

namespace {

// The item of `items` at `index`, or none when the index names none.
template <typename T>
std::optional<T> selectedItem(const std::vector<T>& items, int index) {
    // With three items, index 3 or -1 gives none and index 2 gives a copy of the third item.
    if (index < 0 || index >= static_cast<int>(items.size())) return std::nullopt;
    return items[static_cast<size_t>(index)];
}

}  // namespace

RecordingViewModel::RecordingViewModel(RecordingEnvironment environment, QObject* parent)
    : QObject(parent), controller_(std::make_unique<RecordingController>(std::move(environment))) {
    // The controller exists by now, so its signals can be connected to this object's.
    followController();
}

// The controller, the last member, goes first and finishes or undoes what runs
// (see controller_).
RecordingViewModel::~RecordingViewModel() = default;

void RecordingViewModel::followController() {
    RecordingController* controller = controller_.get();
    connect(controller, &RecordingController::isCountingDownChanged, this, &RecordingViewModel::isCountingDownChanged);
    connect(controller, &RecordingController::isStartingChanged, this, &RecordingViewModel::isStartingChanged);
    connect(controller, &RecordingController::isRecordingChanged, this, &RecordingViewModel::isRecordingChanged);
    connect(controller, &RecordingController::isStoppingChanged, this, &RecordingViewModel::isStoppingChanged);
    connect(controller, &RecordingController::elapsedTimeChanged, this, &RecordingViewModel::elapsedTimeChanged);
    connect(controller, &RecordingController::countdownOverlayServiceChanged, this,
            &RecordingViewModel::countdownOverlayServiceChanged);
    // Routed through restartAudioWarmUp, so the controller gets the choice as it stands when it
    // asks.
    connect(controller, &RecordingController::audioWarmUpWanted, this, &RecordingViewModel::restartAudioWarmUp);
    connect(controller, &RecordingController::recordingStoppedOnFailure, this,
            &RecordingViewModel::recordingStoppedOnFailure);
    connect(controller, &RecordingController::stopProblem, this, &RecordingViewModel::stopProblem);
}

// Setters of the published fields: each notifies only on a change.
#define ASSIGN_AND_NOTIFY(field, value, signal) \
    do {                                        \
        if ((field) == (value)) return;         \
        (field) = (value);                      \
        emit signal;                            \
    } while (false)

void RecordingViewModel::setAvailableDisplays(std::vector<XMonitor> displays) {
    // Lists are compared in full, so setting an equal list emits nothing; the thumbnail, camera
    // and microphone setters below always emit.
    if (availableDisplays_ == displays) return;
    availableDisplays_ = std::move(displays);
    emit availableDisplaysChanged();
}
void RecordingViewModel::setAvailableWindows(std::vector<XWindowInfo> windows) {
    if (availableWindows_ == windows) return;
    availableWindows_ = std::move(windows);
    emit availableWindowsChanged();
}
void RecordingViewModel::setSelectedDisplayIndex(int index) {
    // The macro's return leaves this setter, so an equal value emits nothing. The index is not
    // checked against the list; choice() turns an out-of-range index into none.
    ASSIGN_AND_NOTIFY(selectedDisplayIndex_, index, selectedDisplayIndexChanged(index));
}
void RecordingViewModel::setCaptureMode(CaptureMode mode) {
    ASSIGN_AND_NOTIFY(captureMode_, mode, captureModeChanged(mode));
}
void RecordingViewModel::setSelectedWindowIndex(int index) {
    ASSIGN_AND_NOTIFY(selectedWindowIndex_, index, selectedWindowIndexChanged(index));
}
// Always emits, with no comparison.
void RecordingViewModel::setWindowThumbnails(QMap<int, QImage> thumbnails) {
    windowThumbnails_ = std::move(thumbnails);
    emit windowThumbnailsChanged();
}
void RecordingViewModel::setDisplayThumbnails(QMap<int, QImage> thumbnails) {
    displayThumbnails_ = std::move(thumbnails);
    emit displayThumbnailsChanged();
}
void RecordingViewModel::setCameraEnabled(bool enabled) {
    ASSIGN_AND_NOTIFY(isCameraEnabled_, enabled, isCameraEnabledChanged(enabled));
}
void RecordingViewModel::setCameraAvailable(bool available) {
    ASSIGN_AND_NOTIFY(isCameraAvailable_, available, isCameraAvailableChanged(available));
}
void RecordingViewModel::setAvailableCameras(std::vector<CameraDevice> cameras) {
    availableCameras_ = std::move(cameras);
    emit availableCamerasChanged();
}
void RecordingViewModel::setSelectedCameraIndex(int index) {
    ASSIGN_AND_NOTIFY(selectedCameraIndex_, index, selectedCameraIndexChanged(index));
}
void RecordingViewModel::setAudioEnabled(bool enabled) {
    ASSIGN_AND_NOTIFY(isAudioEnabled_, enabled, isAudioEnabledChanged(enabled));
}
void RecordingViewModel::setAvailableMicrophones(std::vector<MicrophoneDevice> microphones) {
    availableMicrophones_ = std::move(microphones);
    emit availableMicrophonesChanged();
}
void RecordingViewModel::setSelectedMicrophoneIndex(int index) {
    ASSIGN_AND_NOTIFY(selectedMicrophoneIndex_, index, selectedMicrophoneIndexChanged(index));
}

#undef ASSIGN_AND_NOTIFY

void RecordingViewModel::setCountingDown(bool countingDown) {
    showPhase(RecordingController::Phase::countingDown, countingDown);
}
void RecordingViewModel::setRecording(bool recording) { showPhase(RecordingController::Phase::recording, recording); }
void RecordingViewModel::setElapsedTime(double seconds) { controller_->setElapsedTime(seconds); }

// Clearing a phase returns to idle only while that phase is current: setRecording(false) during a
// countdown leaves the countdown shown.
void RecordingViewModel::showPhase(RecordingController::Phase phase, bool shown) {
    if (shown) controller_->setPhase(phase);
    else if (controller_->phase() == phase) controller_->setPhase(RecordingController::Phase::idle);
}

// Built afresh on each call from the indices. The camera stays none while its switch is off, but
// the microphone is filled even with audio off, and isAudioEnabled tells which.
RecordingChoice RecordingViewModel::choice() const {
    RecordingChoice choice;
    choice.mode = captureMode_;
    choice.display = selectedItem(availableDisplays_, selectedDisplayIndex_);
    choice.window = selectedItem(availableWindows_, selectedWindowIndex_);
    choice.isAudioEnabled = isAudioEnabled_;
    choice.microphone = selectedItem(availableMicrophones_, selectedMicrophoneIndex_);
    if (isCameraEnabled_) choice.camera = selectedItem(availableCameras_, selectedCameraIndex_);
    return choice;
}

// ---- Sources and devices ----

void RecordingViewModel::refreshSources() {
    controller_->listSources([this](std::optional<RecordingController::SourceListing> listing) {
        // A failed listing ends the refresh at once and keeps the old lists and thumbnails.
        if (!listing) {
            emit refreshFinished();
            return;
        }
        setAvailableDisplays(std::move(listing->displays));
        setAvailableWindows(std::move(listing->windows));
        // Both kinds of thumbnails at once: the windows' may wait for their clients.
        auto remaining = std::make_shared<int>(2);
        const auto thumbnailsLoaded = [this, remaining] {
            if (--*remaining > 0) return;
            controller_->listDevices([this](RecordingController::DeviceListing devices) {
                // An absent list means that kind was not listed, so the old list stays.
                // Availability is read before the move, which empties the list.
                if (devices.cameras) {
                    setCameraAvailable(!devices.cameras->empty());
                    setAvailableCameras(std::move(*devices.cameras));
                }
                if (devices.microphones) setAvailableMicrophones(std::move(*devices.microphones));
                // Restarted after the microphone list may have changed, so choice() reads the new
                // one.
                restartAudioWarmUp();
                emit refreshFinished();
            });
        };
        loadWindowThumbnails(thumbnailsLoaded);
        loadDisplayThumbnails(thumbnailsLoaded);
    });
}

void RecordingViewModel::restartAudioWarmUp() { controller_->restartAudioWarmUp(choice()); }

void RecordingViewModel::loadWindowThumbnails(std::function<void()> done) {
    // Each load takes a new number. If load 2 begins while load 1 runs, images from load 1 that
    // arrive afterwards carry 1, fail the check and are dropped.
    const int load = ++windowThumbnailLoad_;
    // Cleared first, so thumbnails keyed by positions in the old list are not shown against the
    // new one.
    setWindowThumbnails({});
    controller_->grabWindowThumbnails(
        availableWindows_,
        [this, load](int index, const QImage& thumbnail) {
            if (load != windowThumbnailLoad_) return;
            windowThumbnails_.insert(index, thumbnail);
            emit windowThumbnailsChanged();
        },
        std::move(done));
}

void RecordingViewModel::loadDisplayThumbnails(std::function<void()> done) {
    const int load = ++displayThumbnailLoad_;
    setDisplayThumbnails({});
    controller_->grabDisplayThumbnails(
        availableDisplays_,
        [this, load](int index, const QImage& thumbnail) {
            if (load != displayThumbnailLoad_) return;
            displayThumbnails_.insert(index, thumbnail);
            emit displayThumbnailsChanged();
        },
        std::move(done));
}

// ---- Recording ----

void RecordingViewModel::startCountdown(std::function<void()> onStarted) {
    // This choice() is used for the countdown; the recording reads choice() again when the
    // countdown ends.
    controller_->startCountdown(choice(), [this, onStarted = std::move(onStarted)] {
        // The recording starts with what is chosen when the countdown ends.
        startRecording([this, onStarted] {
            // done also runs after a failed start, so onStarted is called only when the controller
            // reports a running recording.
            if (controller_->isRecording() && onStarted) onStarted();
        });
    });
}

void RecordingViewModel::cancelCountdown() { controller_->cancelCountdown(); }

void RecordingViewModel::startRecording(std::function<void()> done) {
    controller_->startRecording(choice(), std::move(done));
}

void RecordingViewModel::stopRecording(StopCompletion completion, std::optional<unsigned long> commandPressTime) {
    controller_->stopRecording(std::move(completion), commandPressTime);
}
