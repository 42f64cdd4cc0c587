// RecordingViewModel: what the recording screen shows and edits (displays and
// windows with their thumbnails, the chosen source, cameras and microphones with
// their switches), and the screen's actions, which it forwards to its
// RecordingController with the current choice. The countdown, starting,
// recording and stopping flags and the elapsed time are the controller's: it
// reads them there and passes their changes on. The screen makes one per showing.
// Everything here is read and written on the main thread.
#pragma once

#include <QImage>
#include <QMap>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/pulse_sources.h"
#include "platform/camera/camera_devices.h"
#include "platform/x11_capture/x_capture_sources.h"
#include "recording/recording_controller.h"
#include "recording/recording_environment.h"
#include "recording/recording_sources.h"

class RecordingViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(double elapsedTime READ elapsedTime NOTIFY elapsedTimeChanged)
    Q_PROPERTY(int selectedDisplayIndex READ selectedDisplayIndex WRITE setSelectedDisplayIndex NOTIFY
                   selectedDisplayIndexChanged)
    Q_PROPERTY(
        int selectedWindowIndex READ selectedWindowIndex WRITE setSelectedWindowIndex NOTIFY selectedWindowIndexChanged)
    Q_PROPERTY(bool isCameraEnabled READ isCameraEnabled WRITE setCameraEnabled NOTIFY isCameraEnabledChanged)
    Q_PROPERTY(bool isCameraAvailable READ isCameraAvailable NOTIFY isCameraAvailableChanged)
    Q_PROPERTY(
        int selectedCameraIndex READ selectedCameraIndex WRITE setSelectedCameraIndex NOTIFY selectedCameraIndexChanged)
    Q_PROPERTY(bool isAudioEnabled READ isAudioEnabled WRITE setAudioEnabled NOTIFY isAudioEnabledChanged)
    Q_PROPERTY(int selectedMicrophoneIndex READ selectedMicrophoneIndex WRITE setSelectedMicrophoneIndex NOTIFY
                   selectedMicrophoneIndexChanged)
    Q_PROPERTY(bool isCountingDown READ isCountingDown NOTIFY isCountingDownChanged)
    Q_PROPERTY(bool isStarting READ isStarting NOTIFY isStartingChanged)
    Q_PROPERTY(bool isStopping READ isStopping NOTIFY isStoppingChanged)

public:
    using StopCompletion = RecordingController::StopCompletion;

    explicit RecordingViewModel(RecordingEnvironment environment = RecordingEnvironment::system(),
                                QObject* parent = nullptr);
    // The controller undoes a start under way, or finishes a recording or a stop
    // under way synchronously (files written), so nothing is left half done.
    ~RecordingViewModel() override;

    // Published fields.
    const std::vector<XMonitor>& availableDisplays() const { return availableDisplays_; }
    const std::vector<XWindowInfo>& availableWindows() const { return availableWindows_; }
    bool isRecording() const { return controller_->isRecording(); }
    double elapsedTime() const { return controller_->elapsedTime(); }
    int selectedDisplayIndex() const { return selectedDisplayIndex_; }
    CaptureMode captureMode() const { return captureMode_; }
    int selectedWindowIndex() const { return selectedWindowIndex_; }
    const QMap<int, QImage>& windowThumbnails() const { return windowThumbnails_; }
    const QMap<int, QImage>& displayThumbnails() const { return displayThumbnails_; }
    bool isCameraEnabled() const { return isCameraEnabled_; }
    bool isCameraAvailable() const { return isCameraAvailable_; }
    const std::vector<CameraDevice>& availableCameras() const { return availableCameras_; }
    int selectedCameraIndex() const { return selectedCameraIndex_; }
    bool isAudioEnabled() const { return isAudioEnabled_; }
    const std::vector<MicrophoneDevice>& availableMicrophones() const { return availableMicrophones_; }
    int selectedMicrophoneIndex() const { return selectedMicrophoneIndex_; }
    bool isCountingDown() const { return controller_->isCountingDown(); }
    // From the countdown's end until the capture runs or the start has failed.
    bool isStarting() const { return controller_->isStarting(); }
    // From the stop's beginning until its files are written.
    bool isStopping() const { return controller_->isStopping(); }
    // The countdown the screen follows while counting down; none otherwise.
    CountdownOverlayService* countdownOverlayService() const { return controller_->countdownOverlayService(); }

    void setAvailableDisplays(std::vector<XMonitor> displays);
    void setAvailableWindows(std::vector<XWindowInfo> windows);
    void setSelectedDisplayIndex(int index);
    void setCaptureMode(CaptureMode mode);
    void setSelectedWindowIndex(int index);
    void setWindowThumbnails(QMap<int, QImage> thumbnails);
    void setDisplayThumbnails(QMap<int, QImage> thumbnails);
    void setCameraEnabled(bool enabled);
    void setCameraAvailable(bool available);
    void setAvailableCameras(std::vector<CameraDevice> cameras);
    void setSelectedCameraIndex(int index);
    void setAudioEnabled(bool enabled);
    void setAvailableMicrophones(std::vector<MicrophoneDevice> microphones);
    void setSelectedMicrophoneIndex(int index);
    // Put the controller into (or out of) counting down or recording, or set its
    // elapsed time, without running anything: the view tests show each state so.
    void setCountingDown(bool countingDown);
    void setRecording(bool recording);
    void setElapsedTime(double seconds);

    // What runs the recordings: its services and jobs.
    RecordingController& controller() const { return *controller_; }
    // The source and devices the published selection names.
    RecordingChoice choice() const;

    // Lists displays and windows, takes their thumbnails, lists the devices and
    // restarts the warm-up; each step publishes as it finishes (each thumbnail as
    // soon as it is grabbed), then refreshFinished is emitted.
    void refreshSources();
    // Stops the running warm-up and, with the microphone on and a valid
    // selection, opens the selected microphone again (on the pool).
    void restartAudioWarmUp();
    // Grab the sources' thumbnails anew: the old ones go, each new one is
    // published as it arrives, and `done` runs after the last.
    void loadWindowThumbnails(std::function<void()> done = {});
    void loadDisplayThumbnails(std::function<void()> done = {});

    // Shows the countdown over the chosen source; when it ends the recording
    // starts and, only once it runs, `onStarted` is called. Does nothing while
    // counting down, starting, recording or stopping, or without a valid selection.
    void startCountdown(std::function<void()> onStarted);
    // Ends a countdown before it completes; nothing starts.
    void cancelCountdown();
    // Starts the recording now; `done` runs on the main thread when the start
    // has succeeded or failed (isRecording tells which).
    void startRecording(std::function<void()> done = {});
    // Stops the recording and writes its files; `completion` gets the recording
    // folder, or none when nothing was recording. A call during a stop waits for
    // it and gets the same folder. `commandPressTime`: the X server time of the
    // pointer press on the Stop button that gave the command; that press and what
    // follows it are not recorded.
    void stopRecording(StopCompletion completion, std::optional<unsigned long> commandPressTime = std::nullopt);

signals:
    void availableDisplaysChanged();
    void availableWindowsChanged();
    void isRecordingChanged(bool isRecording);
    void elapsedTimeChanged(double elapsedTime);
    void selectedDisplayIndexChanged(int index);
    void captureModeChanged(CaptureMode mode);
    void selectedWindowIndexChanged(int index);
    void windowThumbnailsChanged();
    void displayThumbnailsChanged();
    void isCameraEnabledChanged(bool enabled);
    void isCameraAvailableChanged(bool available);
    void availableCamerasChanged();
    void selectedCameraIndexChanged(int index);
    void isAudioEnabledChanged(bool enabled);
    void availableMicrophonesChanged();
    void selectedMicrophoneIndexChanged(int index);
    void isCountingDownChanged(bool countingDown);
    void isStartingChanged(bool starting);
    void isStoppingChanged(bool stopping);
    void countdownOverlayServiceChanged();
    void refreshFinished();
    // The recording stopped by itself (its file could not be written further);
    // its folder, with every file that could be finished, is ready, or none when
    // nothing was recorded (the folder is then gone; also sent when a start
    // fails, for whatever cause).
    void recordingStoppedOnFailure(const std::optional<std::filesystem::path>& folder);
    // A stop found the screen file broken off (the disk filled up, say), or a
    // start failed: what the user is to be told. Emitted before the stop's
    // completions run, and before recordingStoppedOnFailure.
    void stopProblem(const QString& message);

private:
    void showPhase(RecordingController::Phase phase, bool shown);
    void followController();

    std::vector<XMonitor> availableDisplays_;
    std::vector<XWindowInfo> availableWindows_;
    int selectedDisplayIndex_ = 0;
    CaptureMode captureMode_ = CaptureMode::display;
    int selectedWindowIndex_ = 0;
    QMap<int, QImage> windowThumbnails_;
    QMap<int, QImage> displayThumbnails_;
    // Which load the arriving thumbnails belong to: a later load's replace them.
    int windowThumbnailLoad_ = 0;
    int displayThumbnailLoad_ = 0;
    bool isCameraEnabled_ = false;
    bool isCameraAvailable_ = false;
    std::vector<CameraDevice> availableCameras_;
    int selectedCameraIndex_ = 0;
    bool isAudioEnabled_ = true;
    std::vector<MicrophoneDevice> availableMicrophones_;
    int selectedMicrophoneIndex_ = 0;

    // Declared last, so gone first: what it reports while it finishes finds every
    // field above alive, and the flags read through it answer until it has gone.
    std::unique_ptr<RecordingController> controller_;
};
