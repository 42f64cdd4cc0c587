// RecordingController: runs the recordings of one recording screen. It owns the
// capture services, the countdown overlay, the input tracker and the journal of
// the current recording, the microphone's warm-up, and the pool work that lists
// sources and devices, grabs thumbnails and starts and stops captures; it reports
// its progress through its signals. RecordingViewModel owns one, reads its state
// through it and passes its reports on. Blocking work runs on the worker pools
// and resumes here on the main thread; every field is read and written on the
// main thread.
#pragma once

#include <QFuture>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/pulse_sources.h"
#include "platform/camera/camera_devices.h"
#include "platform/x11_capture/x_capture_sources.h"
#include "recording/recording_environment.h"
#include "recording/recording_sources.h"

class AudioCaptureService;
class CameraCaptureService;
class CountdownOverlayService;
class CursorTrackingService;
class RecordingFolderLock;
class RecordingJournal;
class ScreenCaptureService;

// What a recording is to capture and with which devices, as chosen on the screen.
struct RecordingChoice {
    CaptureMode mode = CaptureMode::display;
    std::optional<XMonitor> display;    // the selected display, when the selection names one
    std::optional<XWindowInfo> window;  // the selected window, when the selection names one
    bool isAudioEnabled = true;
    std::optional<MicrophoneDevice> microphone;  // the selected microphone, when the selection names one
    std::optional<CameraDevice> camera;          // the selected camera while the camera is on

    // Whether the selection names a source of the chosen mode.
    bool hasSource() const { return mode == CaptureMode::display ? display.has_value() : window.has_value(); }
};

class RecordingController : public QObject {
    Q_OBJECT

public:
    using StopCompletion = std::function<void(std::optional<std::filesystem::path>)>;
    static constexpr int kElapsedIntervalMs = 100;

    // What a listing of the X server found.
    struct SourceListing {
        std::vector<XMonitor> displays;
        std::vector<XWindowInfo> windows;
    };
    // The devices found; none for a kind whose access was refused.
    struct DeviceListing {
        std::optional<std::vector<CameraDevice>> cameras;
        std::optional<std::vector<MicrophoneDevice>> microphones;
    };

    // Where the recording stands, one phase at a time. A stop is part of the
    // recording: isRecording stays true until the stop has written its files.
    enum class Phase { idle, countingDown, starting, recording, stopping };

    explicit RecordingController(RecordingEnvironment environment, QObject* parent = nullptr);
    // Undoes a start under way, or finishes a recording or a stop under way
    // synchronously (files written), so nothing is left half done.
    ~RecordingController() override;

    Phase phase() const { return phase_; }
    bool isCountingDown() const { return phase_ == Phase::countingDown; }
    // From the countdown's end until the capture runs or the start has failed.
    bool isStarting() const { return phase_ == Phase::starting; }
    // From the capture's start until the stop has written its files.
    bool isRecording() const { return phase_ == Phase::recording || phase_ == Phase::stopping; }
    // From the stop's beginning until its files are written.
    bool isStopping() const { return phase_ == Phase::stopping; }
    double elapsedTime() const { return elapsedTime_; }

    // Moves to a phase, or sets the elapsed time, without running anything: the
    // operations below use them, and a screen's tests use them to show the
    // screen in a given state. Each reports the flags and the time that changed.
    void setPhase(Phase phase);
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

    // Lists the displays and the recordable windows; `done` gets them on the main
    // thread, or none when the X server could not be asked (logged).
    void listSources(std::function<void(std::optional<SourceListing>)> done);
    // Grabs a thumbnail of each source at once; `grabbed` gets each that could be
    // grabbed, by index, on the main thread as soon as it is ready, and `done`
    // runs once the last has finished (at once when there are none). Covered
    // windows wait for their clients' drawing together (see grabWindowThumbnails
    // in recording_sources.h), while the others are grabbed and handed over.
    using ThumbnailGrabbed = std::function<void(int index, const QImage& thumbnail)>;
    void grabWindowThumbnails(const std::vector<XWindowInfo>& windows, ThumbnailGrabbed grabbed,
                              std::function<void()> done);
    void grabDisplayThumbnails(const std::vector<XMonitor>& displays, ThumbnailGrabbed grabbed,
                               std::function<void()> done);
    // Asks for camera and microphone access and lists the devices; `done` gets
    // them on the main thread.
    void listDevices(std::function<void(DeviceListing)> done);
    // Stops the running warm-up and, with the microphone on and selected, opens
    // that microphone again (on the pool).
    void restartAudioWarmUp(const RecordingChoice& choice);

    // Shows the countdown over the chosen source; when it ends, `whenCountedDown`
    // is called with isStarting set. Does nothing while counting down, starting,
    // recording or stopping, or without a source.
    void startCountdown(const RecordingChoice& choice, std::function<void()> whenCountedDown);
    // Ends a countdown before it completes; nothing starts.
    void cancelCountdown();
    // Starts the recording of `choice` now; `done` runs on the main thread when the
    // start has succeeded or failed (isRecording tells which). A failed start is
    // reported with stopProblem and recordingStoppedOnFailure, and leaves no folder.
    void startRecording(const RecordingChoice& choice, std::function<void()> done = {});
    // Stops the recording and writes its files; `completion` gets the recording
    // folder, or none when nothing was recording. A call during a stop waits for
    // it and gets the same folder. `commandPressTime`: the X server time of the
    // pointer press that gave the command (a click on this application's own Stop
    // button): that press, its release and anything after it are a command, not
    // part of the recording, and are left out of its events.
    void stopRecording(StopCompletion completion, std::optional<unsigned long> commandPressTime = std::nullopt);

signals:
    void isRecordingChanged(bool isRecording);
    void elapsedTimeChanged(double elapsedTime);
    void isCountingDownChanged(bool countingDown);
    void isStartingChanged(bool starting);
    void isStoppingChanged(bool stopping);
    void countdownOverlayServiceChanged();
    void audioWarmUpChanged();
    // A start that had taken or stopped the microphone's warm-up failed: the
    // warm-up is to be restarted for the screen's current choice.
    void audioWarmUpWanted();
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
    struct StartJob;
    struct StopJob;
    struct SessionClock;

    // Back to idle when in `phase`; otherwise nothing changes.
    void leavePhase(Phase phase);
    void setCountdownOverlay(std::unique_ptr<CountdownOverlayService> overlay);
    std::shared_ptr<StartJob> makeStartJob(const RecordingChoice& choice);
    void handOverWarmUp(StartJob& job, const RecordingChoice& choice);
    void finishStart(const std::shared_ptr<StartJob>& job, std::function<void()> done);
    void failStart(StartJob& job);
    void reportFailedStart(const std::string& reason, const std::optional<std::filesystem::path>& folder);
    void takeStartedServices(StartJob& job);
    std::shared_ptr<StopJob> beginStop(std::optional<unsigned long> commandPressTime = std::nullopt);
    void finishStop(const std::shared_ptr<StopJob>& job);
    void completeStop(const std::optional<std::filesystem::path>& folder,
                      std::unique_ptr<RecordingFolderLock> folderLock);
    void handleWriterFailure(const std::string& message);
    void tickTimer();
    void journalWhatIsKnown();

    RecordingEnvironment environment_;

    Phase phase_ = Phase::idle;
    double elapsedTime_ = 0;

    // Held in shared pointers so the pool's start and stop work can hold them too.
    std::shared_ptr<ScreenCaptureService> screenCaptureService_;
    std::unique_ptr<CountdownOverlayService> countdownOverlayService_;
    std::unique_ptr<CursorTrackingService> cursorTrackingService_;
    std::shared_ptr<CameraCaptureService> cameraCaptureService_;
    std::shared_ptr<AudioCaptureService> audioCaptureService_;
    std::shared_ptr<AudioCaptureService> audioWarmUpService_;
    QTimer timer_;  // the elapsed time's ticks
    std::shared_ptr<SessionClock> sessionClock_;
    // The running recording's metadata as far as it is known, on disk as it is
    // learnt, so that a recording cut off by a kill can be mended.
    std::shared_ptr<RecordingJournal> journal_;
    // The running recording's hold on its folder (see RecordingFolderLock).
    std::unique_ptr<RecordingFolderLock> folderLock_;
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
