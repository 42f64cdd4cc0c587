#include "recording/recording_view_model.h"

#include <QSystemTrayIcon>
#include <QtConcurrent/QtConcurrentRun>

#include "model/date_time.h"
#include "model/recording_journal.h"
#include "model/recording_metadata.h"
#include "model/recordings_folder.h"
#include "platform/camera/v4l2_frame_source.h"
#include "platform/host_clock.h"
#include "platform/background_answer.h"
#include "platform/worker_pool.h"
#include "recording/camera_capture_service.h"
#include "recording/countdown_overlay_service.h"
#include "recording/cursor_tracking_service.h"
#include "recording/input_monitoring_service.h"
#include "recording/microphone_capture_service.h"
#include "recording/recording_failure.h"
#include "recording/recording_start_job.h"
#include "recording/recording_stop_job.h"
#include "recording/recording_view_model_support.h"
#include "recording/screen_capture_service.h"

RecordingEnvironment RecordingEnvironment::system() {
    RecordingEnvironment environment;
    environment.requestCameraAccess = &CameraCaptureService::requestCameraAccess;
    environment.availableCameras = &CameraCaptureService::availableCameras;
    environment.requestMicrophoneAccess = &CameraCaptureService::requestMicrophoneAccess;
    environment.availableMicrophones = &CameraCaptureService::availableMicrophones;
    environment.openCamera = [](const CameraDevice& device) -> Result<std::unique_ptr<CameraFrameSource>, std::string> {
        auto opened = V4L2FrameSource::open(device.path);
        if (!opened) return fail(opened.error());
        return std::unique_ptr<CameraFrameSource>(std::move(opened.value()));
    };
    environment.createRecordingDirectory = [] { return ::createRecordingDirectory(); };
    environment.isTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return environment;
}

RecordingViewModel::RecordingViewModel(RecordingEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    timer_.setInterval(kElapsedIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &RecordingViewModel::tickTimer);
}

RecordingViewModel::~RecordingViewModel() {
    // Nothing may be left half done when the screen goes: a countdown is
    // dismissed, a start is undone, a recording or a stop is finished here.
    // Listings and thumbnails still running finish first: they paint with the
    // application's font and image engines, which must outlive them.
    sourceWork_.waitForDone();
    if (countdownOverlayService_) CaptureCodecChoice::shared().abandonMeasuring();
    countdownOverlayService_.reset();
    warmUpWork_.waitForFinished();
    if (startJob_) {
        startWork_.waitForFinished();
        startJob_->undo();
        startJob_.reset();
    }
    if (stopJob_) {
        stopWork_.waitForFinished();
        const std::shared_ptr<StopJob> job = stopJob_;  // finishStop clears the field
        finishStop(job);
    } else if (isRecording_) {
        auto job = beginStop();
        job->run();
        finishStop(job);
    }
    // The capture queues are drained before the tracker their callbacks name.
    audioCaptureService_.reset();
    cameraCaptureService_.reset();
    screenCaptureService_.reset();
    cursorTrackingService_.reset();
    if (audioWarmUpService_) audioWarmUpService_->stopWarmUp();
}

// Setters of the published fields: each notifies only on a change.
#define ASSIGN_AND_NOTIFY(field, value, signal) \
    do {                                        \
        if ((field) == (value)) return;         \
        (field) = (value);                      \
        emit signal;                            \
    } while (false)

void RecordingViewModel::setAvailableDisplays(std::vector<XMonitor> displays) {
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
    ASSIGN_AND_NOTIFY(selectedDisplayIndex_, index, selectedDisplayIndexChanged(index));
}
void RecordingViewModel::setCaptureMode(CaptureMode mode) {
    ASSIGN_AND_NOTIFY(captureMode_, mode, captureModeChanged(mode));
}
void RecordingViewModel::setSelectedWindowIndex(int index) {
    ASSIGN_AND_NOTIFY(selectedWindowIndex_, index, selectedWindowIndexChanged(index));
}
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
void RecordingViewModel::setAvailableMicrophones(std::vector<AudioSourceDevice> microphones) {
    availableMicrophones_ = std::move(microphones);
    emit availableMicrophonesChanged();
}
void RecordingViewModel::setSelectedMicrophoneIndex(int index) {
    ASSIGN_AND_NOTIFY(selectedMicrophoneIndex_, index, selectedMicrophoneIndexChanged(index));
}
void RecordingViewModel::setCountingDown(bool countingDown) {
    ASSIGN_AND_NOTIFY(isCountingDown_, countingDown, isCountingDownChanged(countingDown));
}
void RecordingViewModel::setRecording(bool recording) {
    ASSIGN_AND_NOTIFY(isRecording_, recording, isRecordingChanged(recording));
}
void RecordingViewModel::setElapsedTime(double seconds) {
    ASSIGN_AND_NOTIFY(elapsedTime_, seconds, elapsedTimeChanged(seconds));
}
void RecordingViewModel::setStarting(bool starting) {
    ASSIGN_AND_NOTIFY(isStarting_, starting, isStartingChanged(starting));
}
void RecordingViewModel::setStopping(bool stopping) {
    ASSIGN_AND_NOTIFY(isStopping_, stopping, isStoppingChanged(stopping));
}

#undef ASSIGN_AND_NOTIFY

void RecordingViewModel::setCountdownOverlay(std::unique_ptr<CountdownOverlayService> overlay) {
    countdownOverlayService_ = std::move(overlay);
    emit countdownOverlayServiceChanged();
}

// ---- Countdown and start ----

void RecordingViewModel::startCountdown(std::function<void()> onStarted) {
    if (isCountingDown_ || isRecording_ || isStarting_ || isStopping_) return;
    QRect rect;
    std::optional<unsigned long> windowID;
    if (captureMode_ == CaptureMode::display) {
        if (selectedDisplayIndex_ < 0 || selectedDisplayIndex_ >= static_cast<int>(availableDisplays_.size())) return;
        const XMonitor& display = availableDisplays_[static_cast<size_t>(selectedDisplayIndex_)];
        rect = QRect(display.x, display.y, display.width, display.height);
    } else {
        if (selectedWindowIndex_ < 0 || selectedWindowIndex_ >= static_cast<int>(availableWindows_.size())) return;
        const XWindowInfo& window = availableWindows_[static_cast<size_t>(selectedWindowIndex_)];
        rect = QRect(window.x, window.y, window.width, window.height);
        windowID = window.windowID;
    }
    setCountingDown(true);
    // The codec is measured while the countdown runs, so the start need not wait for it.
    CaptureCodecChoice::shared().measureAhead(rect.width() & ~1, rect.height() & ~1, ScreenCaptureService::kFrameRate);
    auto overlay = std::make_unique<CountdownOverlayService>(environment_.displayName);
    overlay->setTickInterval(environment_.countdownTickMs);
    if (environment_.hasCompositingManager) overlay->setCompositorProbe(environment_.hasCompositingManager);
    overlay->setWindowFactory(environment_.countdownWindow);
    CountdownOverlayService* shown = overlay.get();
    setCountdownOverlay(std::move(overlay));
    // The overlay dies with this controller, so its completion never outlives it.
    auto completion = [this, onStarted = std::move(onStarted)] {
        // Starting is published before counting down ends: the screen never
        // shows an idle moment in which Record could be pressed again.
        setStarting(true);
        setCountingDown(false);
        countdownOverlayService_.release()->deleteLater();  // the overlay is still on the stack
        emit countdownOverlayServiceChanged();
        if (environment_.settleScreen) environment_.settleScreen();
        startRecording([this, onStarted] {
            if (isRecording_ && onStarted) onStarted();
        });
    };
    if (windowID) shown->startWindowCountdown(*windowID, completion, rect);
    else shown->showCountdown(completion, rect);
}

void RecordingViewModel::cancelCountdown() {
    if (countdownOverlayService_) {
        countdownOverlayService_->dismiss();
        setCountdownOverlay(nullptr);
        // No recording will use the codec measurement begun with the countdown.
        CaptureCodecChoice::shared().abandonMeasuring();
    }
    setCountingDown(false);
}

void RecordingViewModel::startRecording(std::function<void()> done) {
    auto finishEarly = [this, &done] {
        setStarting(false);
        if (done) done();
    };
    if (isRecording_ || startJob_ || isStopping_) return finishEarly();
    auto job = std::make_shared<StartJob>();
    job->environment = environment_;
    if (environment_.isTrayAvailable && !environment_.isTrayAvailable()) job->environment.minimiseOwnWindows = false;
    job->mode = captureMode_;
    if (captureMode_ == CaptureMode::display) {
        if (selectedDisplayIndex_ < 0 || selectedDisplayIndex_ >= static_cast<int>(availableDisplays_.size())) {
            return finishEarly();
        }
        job->display = availableDisplays_[static_cast<size_t>(selectedDisplayIndex_)];
    } else {
        if (selectedWindowIndex_ < 0 || selectedWindowIndex_ >= static_cast<int>(availableWindows_.size())) {
            return finishEarly();
        }
        job->window = availableWindows_[static_cast<size_t>(selectedWindowIndex_)];
    }
    setStarting(true);
    job->inputMonitoring =
        environment_.inputMonitoring ? environment_.inputMonitoring : &InputMonitoringService::shared();
    job->controllerThread = thread();

    job->audio = audioConfiguration(isAudioEnabled_, audioWarmUpService_.get());
    if (job->audio.hasTrack()) job->audioSource = audioWarmUpService_;
    job->useCamera = isCameraEnabled_ && selectedCameraIndex_ >= 0 &&
                     selectedCameraIndex_ < static_cast<int>(availableCameras_.size());
    if (job->useCamera) {
        job->cameraDevice = availableCameras_[static_cast<size_t>(selectedCameraIndex_)];
        if (job->audio.hasTrack()) {
            // The camera runs the microphone beside it; the warm-up ends.
            job->warmUpForCamera = audioWarmUpService_;
            if (selectedMicrophoneIndex_ >= 0 &&
                selectedMicrophoneIndex_ < static_cast<int>(availableMicrophones_.size())) {
                job->cameraMicrophone = availableMicrophones_[static_cast<size_t>(selectedMicrophoneIndex_)];
            }
            job->cameraBitsPerChannel = audioWarmUpService_->lastSeenBitsPerChannel();
            audioWarmUpService_.reset();
            ++warmUpGeneration_;
            emit audioWarmUpChanged();
        }
    }

    auto clock = std::make_shared<SessionClock>();
    job->screen = std::make_shared<ScreenCaptureService>();
    job->screen->onSessionStarted = [clock] {
        const double now = hostTimeSeconds();
        clock->startReferenceDate.store(referenceDateNow());
        clock->startHostTime.store(now);
        if (CursorTrackingService* tracker = clock->tracker.load()) tracker->setStartDate(now);
    };
    // The screen service is stopped before this controller goes, so the call
    // posted from its queue finds the controller alive or is dropped with it.
    job->screen->writeFault = environment_.screenWriteFault;
    job->screen->onWriterFailed = [this](const std::string& message) {
        QMetaObject::invokeMethod(
            this, [this, message] { handleWriterFailure(message); }, Qt::QueuedConnection);
    };
    sessionClock_ = clock;
    startJob_ = job;
    // The job is held here until its work has finished (finishStart or the
    // destructor), so the job and its tracker are released on this thread only.
    startWork_ = QtConcurrent::run(&workerPool(), [run = job.get()] { run->run(); });
    whenFinished(this, startWork_, [this, job, done = std::move(done)] { finishStart(job, done); });
}

void RecordingViewModel::finishStart(const std::shared_ptr<StartJob>& job, std::function<void()> done) {
    startJob_.reset();
    if (!job->ok) {
        job->tracker.reset();
        printLine("Failed to start recording: ", job->error.value_or("unknown error"));
        if (job->error && isDiskFullMessage(*job->error)) {
            // A disk already full at the start is said in the window, as one that
            // fills before the first picture is.
            emit stopProblem(QString::fromStdString(
                recordingFailureNotice(*job->error, job->folder.value_or(std::filesystem::path()), 0)));
            emit recordingStoppedOnFailure(std::nullopt);
        }
        if (job->warmUpStopped || job->warmUpForCamera) restartAudioWarmUp();
        setStarting(false);
        if (done) done();
        return;
    }
    // The services of the last recording give way to this one's: the screen's
    // queue is drained before the tracker its callback names goes.
    screenCaptureService_ = job->screen;
    cameraCaptureService_ = job->camera;
    cursorTrackingService_.reset();
    outputURL_ = job->folder;
    capturedWidth_ = job->capturedWidth;
    capturedHeight_ = job->capturedHeight;

    journal_ = std::move(job->journal);
    isStartDateJournaled_ = false;
    isCameraDelayJournaled_ = false;
    journal_->appendStart({referenceDateNow(), capturedWidth_, capturedHeight_, job->camera != nullptr});
    cursorTrackingService_ = std::move(job->tracker);
    cursorTrackingService_->setJournal(journal_);
    sessionClock_->tracker.store(cursorTrackingService_.get());
    if (std::optional<double> start = sessionClock_->hostStart()) cursorTrackingService_->setStartDate(*start);

    if (!job->camera && job->audioSource && job->audioSource == audioWarmUpService_ &&
        screenCaptureService_->audioWriterInput()) {
        // Without a camera the warmed-up microphone feeds the screen file as it is.
        ScreenCaptureService* screen = screenCaptureService_.get();  // stopped after the microphone, always
        audioWarmUpService_->startRecording([screen] { return screen->sessionStarted(); },
                                            screenCaptureService_->audioWriterInput());
        audioCaptureService_ = std::move(audioWarmUpService_);
        ++warmUpGeneration_;
        emit audioWarmUpChanged();
    }
    cursorTrackingService_->startTracking();
    setRecording(true);
    startElapsedTimer();
    setStarting(false);
    if (done) done();
}

void RecordingViewModel::startElapsedTimer() { timer_.start(); }

void RecordingViewModel::tickTimer() {
    if (!sessionClock_) return;
    if (std::optional<double> start = sessionClock_->hostStart()) setElapsedTime(hostTimeSeconds() - *start);
    journalWhatIsKnown();
}

void RecordingViewModel::journalWhatIsKnown() {
    if (!journal_ || !sessionClock_ || !sessionClock_->hostStart()) return;
    if (!isStartDateJournaled_) {
        journal_->appendStartDate(sessionClock_->startReferenceDate.load());
        isStartDateJournaled_ = true;
    }
    if (cameraCaptureService_ && screenCaptureService_ && !isCameraDelayJournaled_) {
        const std::optional<double> cameraStart = cameraCaptureService_->firstSampleHostTime();
        const std::optional<double> screenStart = screenCaptureService_->sessionStartTime();
        if (cameraStart && screenStart) {
            journal_->appendCameraStartDelay(std::max(0.0, *cameraStart - *screenStart));
            isCameraDelayJournaled_ = true;
        }
    }
}

// ---- Stop ----

void RecordingViewModel::stopRecording(StopCompletion completion) {
    if (isStopping_) {
        if (completion) stopWaiters_.push_back(std::move(completion));
        return;
    }
    if (!isRecording_) {
        if (completion) completion(std::nullopt);
        return;
    }
    if (completion) stopWaiters_.push_back(std::move(completion));
    auto job = beginStop();
    stopJob_ = job;
    stopWork_ = QtConcurrent::run(&workerPool(), [job] { job->run(); });
    whenFinished(this, stopWork_, [this, job] { finishStop(job); });
}

std::shared_ptr<RecordingViewModel::StopJob> RecordingViewModel::beginStop() {
    // The video lasts to this moment, and the microphone's track ends with it.
    if (screenCaptureService_) screenCaptureService_->markStopTime(hostTimeSeconds());
    setStopping(true);
    timer_.stop();
    auto job = std::make_shared<StopJob>();
    // No event is recorded from here on; the monitors and the helper finish stopping
    // in the job, first.
    if (cursorTrackingService_) job->finishTrackerStop = cursorTrackingService_->beginStopTracking();
    // The microphone and the camera are the job's from here: stopped and released there.
    job->audio = std::move(audioCaptureService_);
    job->camera = std::move(cameraCaptureService_);
    job->screen = screenCaptureService_;
    job->folder = outputURL_.value_or(std::filesystem::path());
    // What the files need of this thread's state, final now: the tracker has stopped,
    // the timer too, and nothing writes the journal any more.
    if (cursorTrackingService_) {
        job->cursorImageDatas = cursorTrackingService_->cursorImageDatas();
        job->metadata.cursorEvents = cursorTrackingService_->events();
        job->metadata.cursorImageInfos = cursorTrackingService_->cursorImageInfos();
    }
    const bool started = sessionClock_ && sessionClock_->hostStart();
    job->metadata.startDate = started ? sessionClock_->startReferenceDate.load() : referenceDateNow();
    job->metadata.screenWidth = capturedWidth_;
    job->metadata.screenHeight = capturedHeight_;
    job->lastElapsedTime = elapsedTime_;
    job->journal = std::move(journal_);
    // Read before the screen stops: its stop clears the session start.
    if (job->camera && job->screen) {
        const std::optional<double> cameraStart = job->camera->firstSampleHostTime();
        const std::optional<double> screenStart = job->screen->sessionStartTime();
        if (cameraStart && screenStart) job->cameraStartDelay = std::max(0.0, *cameraStart - *screenStart);
    }
    return job;
}

void RecordingViewModel::finishStop(const std::shared_ptr<StopJob>& job) {
    stopJob_.reset();
    for (const std::string& error : job->errors) printLine("Recording failed: ", error);
    const std::filesystem::path& folder = job->folder;
    if (job->screenFailure) {
        emit stopProblem(
            QString::fromStdString(recordingFailureNotice(*job->screenFailure, folder, job->keptVideoLength)));
        // Not one picture reached the disk: the stop removed the folder, and the
        // library is left as it was.
        if (!(job->keptVideoLength > 0)) return completeStop(std::nullopt);
    }
    completeStop(folder);
}

void RecordingViewModel::completeStop(const std::optional<std::filesystem::path>& folder) {
    setRecording(false);
    setElapsedTime(0);
    outputURL_.reset();
    setStopping(false);
    auto waiters = std::move(stopWaiters_);
    stopWaiters_.clear();
    for (auto& waiter : waiters) waiter(folder);
}

void RecordingViewModel::handleWriterFailure(const std::string& message) {
    if (!isRecording_ || isStopping_) return;
    // The capture has already stopped; the stop finishes what can be finished
    // and prints the writer's error.
    (void)message;
    stopRecording([this](std::optional<std::filesystem::path> folder) { emit recordingStoppedOnFailure(folder); });
}
