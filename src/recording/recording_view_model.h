// RecordingViewModel: the recording controller behind the recording screen. It
// publishes what the screen shows and edits (displays and windows with their
// thumbnails, the chosen source, cameras and microphones with their switches,
// the countdown, starting, recording and stopping flags, the elapsed time) and
// owns the capture services, the countdown overlay and the input tracker of one
// recording. The screen makes one per showing. Blocking work (X calls, device
// lists, capture starts and stops) runs on the thread pool and resumes here on
// the main thread; every field is read and written on the main thread.
#pragma once

#include <QFuture>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/pulse_sources.h"
#include "platform/camera/camera_devices.h"
#include "platform/camera/camera_frame_source.h"
#include "platform/x11_capture/x_capture_sources.h"
#include "recording/countdown_overlay_window.h"
#include "recording/recording_sources.h"
#include "support/result.h"

class AudioCaptureService;
class CameraCaptureService;
class CountdownOverlayService;
class CursorTrackingService;
class InputMonitoringService;
class RecordingJournal;
class ScreenCaptureService;

// Where the controller finds its devices and folders. The defaults are the
// machine's own; tests give generated cameras, chosen microphones and a
// private recordings folder. Each function may run on a pool thread.
struct RecordingEnvironment {
    std::string displayName;  // the X display; empty means $DISPLAY
    std::function<bool()> requestCameraAccess;
    std::function<std::vector<CameraDevice>()> availableCameras;
    std::function<bool()> requestMicrophoneAccess;
    std::function<std::vector<AudioSourceDevice>()> availableMicrophones;
    // Opens a camera for recording (a V4L2 device by default).
    std::function<Result<std::unique_ptr<CameraFrameSource>, std::string>(const CameraDevice&)> openCamera;
    // Makes the folder of a new recording (under the recordings folder by default).
    std::function<Result<std::filesystem::path, std::string>()> createRecordingDirectory;
    // The keystroke helper; helperExecutablePath() when unset.
    std::optional<std::string> helperPath;
    // The probe whose isGranted the tracker updates; the shared one when null.
    InputMonitoringService* inputMonitoring = nullptr;
    int countdownTickMs = 1000;
    // Stands in for the screen file's disk (tests): see ScreenCaptureService::writeFault.
    std::function<std::optional<std::string>(int64_t framesWritten)> screenWriteFault;
    // A display capture iconifies this process's windows first, unless no tray
    // can offer Stop meanwhile: then they stay up (and are recorded).
    bool minimiseOwnWindows = true;
    std::function<bool()> isTrayAvailable;  // none: a tray is assumed
    // Whether a compositing manager runs; none: the countdown asks the X server.
    std::function<bool()> hasCompositingManager;
    // The countdown's window, given by the recording screen; none: no window shows.
    CountdownOverlayWindowFactory countdownWindow;
    // Run after the countdown's window has closed and the screen has left the
    // countdown, before the capture starts: returns once the X server no longer
    // shows that window and this process's windows are drawn as they now are, so
    // the first frame holds neither. Given by the recording screen; none: nothing
    // is waited for.
    std::function<void()> settleScreen;

    // The machine's devices, recordings folder and keystroke helper.
    static RecordingEnvironment system();
};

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
    using StopCompletion = std::function<void(std::optional<std::filesystem::path>)>;
    static constexpr int kElapsedIntervalMs = 100;

    explicit RecordingViewModel(RecordingEnvironment environment = RecordingEnvironment::system(),
                                QObject* parent = nullptr);
    // Undoes a start under way, or finishes a recording or a stop under way
    // synchronously (files written), so nothing is left half done.
    ~RecordingViewModel() override;

    // Published fields.
    const std::vector<XMonitor>& availableDisplays() const { return availableDisplays_; }
    const std::vector<XWindowInfo>& availableWindows() const { return availableWindows_; }
    bool isRecording() const { return isRecording_; }
    double elapsedTime() const { return elapsedTime_; }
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
    const std::vector<AudioSourceDevice>& availableMicrophones() const { return availableMicrophones_; }
    int selectedMicrophoneIndex() const { return selectedMicrophoneIndex_; }
    bool isCountingDown() const { return isCountingDown_; }
    // From the countdown's end until the capture runs or the start has failed.
    bool isStarting() const { return isStarting_; }
    // From the stop's beginning until its files are written.
    bool isStopping() const { return isStopping_; }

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
    void setAvailableMicrophones(std::vector<AudioSourceDevice> microphones);
    void setSelectedMicrophoneIndex(int index);
    // The view tests set the flags directly to show each state.
    void setCountingDown(bool countingDown);
    void setRecording(bool recording);
    void setElapsedTime(double seconds);

    // The services of the current or last recording.
    CountdownOverlayService* countdownOverlayService() const { return countdownOverlayService_.get(); }
    ScreenCaptureService* screenCaptureService() const { return screenCaptureService_.get(); }
    CursorTrackingService* cursorTrackingService() const { return cursorTrackingService_.get(); }
    CameraCaptureService* cameraCaptureService() const { return cameraCaptureService_.get(); }
    AudioCaptureService* audioCaptureService() const { return audioCaptureService_.get(); }
    AudioCaptureService* audioWarmUpService() const { return audioWarmUpService_.get(); }
    const std::optional<std::filesystem::path>& outputURL() const { return outputURL_; }
    int capturedWidth() const { return capturedWidth_; }
    int capturedHeight() const { return capturedHeight_; }
    const RecordingEnvironment& environment() const { return environment_; }

    // Lists displays and windows, takes their thumbnails, lists the devices and
    // restarts the warm-up; each step publishes as it finishes, then
    // refreshFinished is emitted.
    void refreshSources();
    // Stops the running warm-up and, with the microphone on and a valid
    // selection, opens the selected microphone again (on the pool).
    void restartAudioWarmUp();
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
    // it and gets the same folder.
    void stopRecording(StopCompletion completion);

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
    void audioWarmUpChanged();
    // The recording stopped by itself (its file could not be written further);
    // its folder, with every file that could be finished, is ready, or none when
    // nothing was recorded (the folder is then gone; also sent when a start
    // fails because the disk is full).
    void recordingStoppedOnFailure(const std::optional<std::filesystem::path>& folder);
    // A stop found the screen file broken off (the disk filled up, say): what the
    // user is to be told. Emitted before the stop's completions run.
    void stopProblem(const QString& message);

private:
    struct StartJob;
    struct StopJob;
    struct SessionClock;

    void setStarting(bool starting);
    void setStopping(bool stopping);
    void setCountdownOverlay(std::unique_ptr<CountdownOverlayService> overlay);
    void finishStart(const std::shared_ptr<StartJob>& job, std::function<void()> done);
    std::shared_ptr<StopJob> beginStop();
    void finishStop(const std::shared_ptr<StopJob>& job);
    void completeStop(const std::optional<std::filesystem::path>& folder);
    void handleWriterFailure(const std::string& message);
    void startElapsedTimer();  // the elapsed time's ticks
    void tickTimer();
    void journalWhatIsKnown();

    RecordingEnvironment environment_;

    std::vector<XMonitor> availableDisplays_;
    std::vector<XWindowInfo> availableWindows_;
    bool isRecording_ = false;
    double elapsedTime_ = 0;
    int selectedDisplayIndex_ = 0;
    CaptureMode captureMode_ = CaptureMode::display;
    int selectedWindowIndex_ = 0;
    QMap<int, QImage> windowThumbnails_;
    QMap<int, QImage> displayThumbnails_;
    bool isCameraEnabled_ = false;
    bool isCameraAvailable_ = false;
    std::vector<CameraDevice> availableCameras_;
    int selectedCameraIndex_ = 0;
    bool isAudioEnabled_ = true;
    std::vector<AudioSourceDevice> availableMicrophones_;
    int selectedMicrophoneIndex_ = 0;
    bool isCountingDown_ = false;
    bool isStarting_ = false;
    bool isStopping_ = false;

    // Held in shared pointers so the pool's start and stop work can hold them too.
    std::shared_ptr<ScreenCaptureService> screenCaptureService_;
    std::unique_ptr<CountdownOverlayService> countdownOverlayService_;
    std::unique_ptr<CursorTrackingService> cursorTrackingService_;
    std::shared_ptr<CameraCaptureService> cameraCaptureService_;
    std::shared_ptr<AudioCaptureService> audioCaptureService_;
    std::shared_ptr<AudioCaptureService> audioWarmUpService_;
    QTimer timer_;
    std::shared_ptr<SessionClock> sessionClock_;
    // The running recording's metadata as far as it is known, on disk as it is
    // learnt, so that a recording cut off by a kill can be mended.
    std::shared_ptr<RecordingJournal> journal_;
    bool isStartDateJournaled_ = false;
    bool isCameraDelayJournaled_ = false;
    std::optional<std::filesystem::path> outputURL_;
    int capturedWidth_ = 0;
    int capturedHeight_ = 0;

    QThreadPool sourceWork_;  // listings and thumbnails, waited for on destruction
    int warmUpGeneration_ = 0;
    QFuture<void> warmUpWork_;
    std::shared_ptr<StartJob> startJob_;  // while a start runs on the pool
    QFuture<void> startWork_;
    std::shared_ptr<StopJob> stopJob_;  // while a stop runs on the pool
    QFuture<void> stopWork_;
    std::vector<StopCompletion> stopWaiters_;
};
