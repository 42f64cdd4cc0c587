#include "recording/recording_controller.h"

#include <QtConcurrent/QtConcurrentRun>

#include "model/date_time.h"
#include "model/recording_folder_lock.h"
#include "model/recording_journal.h"
#include "model/recording_metadata.h"
#include "platform/background_answer.h"
#include "platform/host_clock.h"
#include "platform/usable_cpu_count.h"
#include "platform/worker_pool.h"
#include "recording/camera_capture_service.h"
#include "recording/countdown_overlay_service.h"
#include "recording/cursor_tracking_service.h"
#include "recording/input_monitoring_service.h"
#include "recording/audio_capture_service.h"
#include "recording/recording_failure.h"
#include "recording/recording_log.h"
#include "recording/recording_start_job.h"
#include "recording/recording_stop_job.h"
#include "recording/screen_capture_service.h"

RecordingController::RecordingController(RecordingEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    // The window thumbnails' redraw watch holds one thread while it mostly waits
    // on the X server: one more than the CPUs leaves the grabs theirs.
    sourceWork_.setMaxThreadCount(usableCpuCount() + 1);
    timer_.setInterval(kElapsedIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &RecordingController::tickTimer);
}

RecordingController::~RecordingController() {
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
    } else if (isRecording()) {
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

// ---- Reported state ----

void RecordingController::setPhase(Phase phase) {
    if (phase_ == phase) return;
    const bool wasCountingDown = isCountingDown();
    const bool wasStarting = isStarting();
    const bool wasRecording = isRecording();
    const bool wasStopping = isStopping();
    phase_ = phase;
    // The flags that rise are reported before those that fall: a listener that
    // follows the signals never hears of an idle moment between two busy phases.
    for (const bool rising : {true, false}) {
        if (wasCountingDown != rising && isCountingDown() == rising) emit isCountingDownChanged(rising);
        if (wasStarting != rising && isStarting() == rising) emit isStartingChanged(rising);
        if (wasRecording != rising && isRecording() == rising) emit isRecordingChanged(rising);
        if (wasStopping != rising && isStopping() == rising) emit isStoppingChanged(rising);
    }
}

void RecordingController::leavePhase(Phase phase) {
    if (phase_ == phase) setPhase(Phase::idle);
}

void RecordingController::setElapsedTime(double seconds) {
    if (elapsedTime_ == seconds) return;
    elapsedTime_ = seconds;
    emit elapsedTimeChanged(seconds);
}

void RecordingController::setCountdownOverlay(std::unique_ptr<CountdownOverlayService> overlay) {
    countdownOverlayService_ = std::move(overlay);
    emit countdownOverlayServiceChanged();
}

// ---- Countdown and start ----

void RecordingController::startCountdown(const RecordingChoice& choice, std::function<void()> whenCountedDown) {
    if (phase_ != Phase::idle || !choice.hasSource()) return;
    QRect rect;
    std::optional<unsigned long> windowID;
    if (choice.mode == CaptureMode::display) {
        const XMonitor& display = *choice.display;
        rect = QRect(display.x, display.y, display.width, display.height);
    } else {
        const XWindowInfo& window = *choice.window;
        rect = QRect(window.x, window.y, window.width, window.height);
        windowID = window.windowID;
    }
    setPhase(Phase::countingDown);
    // The codec is measured while the countdown runs, so the start need not wait for it.
    CaptureCodecChoice::shared().measureAhead(rect.width() & ~1, rect.height() & ~1, ScreenCaptureService::kFrameRate);
    auto overlay = std::make_unique<CountdownOverlayService>(environment_.displayName);
    overlay->setTickInterval(environment_.countdownTickMs);
    if (environment_.hasCompositingManager) overlay->setCompositorProbe(environment_.hasCompositingManager);
    overlay->setWindowFactory(environment_.countdownWindow);
    CountdownOverlayService* shown = overlay.get();
    setCountdownOverlay(std::move(overlay));
    // The overlay dies with this controller, so its completion never outlives it.
    auto completion = [this, whenCountedDown = std::move(whenCountedDown)] {
        // Starting is reported before counting down ends: the screen never
        // shows an idle moment in which Record could be pressed again.
        setPhase(Phase::starting);
        countdownOverlayService_.release()->deleteLater();  // the overlay is still on the stack
        emit countdownOverlayServiceChanged();
        if (environment_.settleScreen) environment_.settleScreen();
        whenCountedDown();
    };
    if (windowID) shown->startWindowCountdown(*windowID, completion, rect);
    else shown->showCountdown(completion, rect);
}

void RecordingController::cancelCountdown() {
    if (countdownOverlayService_) {
        countdownOverlayService_->dismiss();
        setCountdownOverlay(nullptr);
        // No recording will use the codec measurement begun with the countdown.
        CaptureCodecChoice::shared().abandonMeasuring();
    }
    leavePhase(Phase::countingDown);
}

void RecordingController::startRecording(const RecordingChoice& choice, std::function<void()> done) {
    if (isRecording() || startJob_ || !choice.hasSource()) {
        leavePhase(Phase::starting);
        // A source that went away (between the countdown's start and its end, say)
        // fails the start; a call while another runs is only ignored.
        if (!isRecording() && !startJob_) {
            reportFailedStart(choice.mode == CaptureMode::display ? "The display to record is no longer available."
                                                                  : "The window to record is no longer available.",
                              std::nullopt);
        }
        if (done) done();
        return;
    }
    setPhase(Phase::starting);
    const std::shared_ptr<StartJob> job = makeStartJob(choice);
    startJob_ = job;
    // The job is held here until its work has finished (finishStart or the
    // destructor), so the job and its tracker are released on this thread only.
    startWork_ = QtConcurrent::run(&workerPool(), [run = job.get()] { run->run(); });
    whenFinished(this, startWork_, [this, job, done = std::move(done)] { finishStart(job, done); });
}

std::shared_ptr<RecordingController::StartJob> RecordingController::makeStartJob(const RecordingChoice& choice) {
    auto job = std::make_shared<StartJob>();
    job->environment = environment_;
    if (environment_.isTrayAvailable && !environment_.isTrayAvailable()) job->environment.minimiseOwnWindows = false;
    job->mode = choice.mode;
    if (choice.mode == CaptureMode::display) job->display = *choice.display;
    else job->window = *choice.window;
    job->inputMonitoring =
        environment_.inputMonitoring ? environment_.inputMonitoring : &InputMonitoringService::shared();
    job->controllerThread = thread();
    handOverWarmUp(*job, choice);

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
    return job;
}

void RecordingController::handOverWarmUp(StartJob& job, const RecordingChoice& choice) {
    job.audio = audioConfiguration(choice.isAudioEnabled, audioWarmUpService_.get());
    if (job.audio.hasTrack()) job.warmUpForTrack = audioWarmUpService_;
    job.useCamera = choice.camera.has_value();
    if (!job.useCamera) return;
    job.cameraDevice = *choice.camera;
    if (!job.audio.hasTrack()) return;
    // The camera runs the microphone beside it; the warm-up ends.
    job.warmUpForCamera = audioWarmUpService_;
    job.cameraMicrophone = choice.microphone;
    job.cameraBitsPerChannel = audioWarmUpService_->lastSeenBitsPerChannel();
    audioWarmUpService_.reset();
    ++warmUpGeneration_;
    emit audioWarmUpChanged();
}

void RecordingController::finishStart(const std::shared_ptr<StartJob>& job, std::function<void()> done) {
    startJob_.reset();
    if (job->ok) takeStartedServices(*job);
    else failStart(*job);
    leavePhase(Phase::starting);
    if (done) done();
    // The screen file may have failed while the rest was still starting: that
    // report found no recording yet and was dropped, so the stop happens here.
    if (job->ok && screenCaptureService_ && !screenCaptureService_->isCapturing()) handleWriterFailure({});
}

void RecordingController::failStart(StartJob& job) {
    job.tracker.reset();
    // The job has already removed the folder it made and put back what it changed.
    if (job.warmUpStopped || job.warmUpForCamera) emit audioWarmUpWanted();
    reportFailedStart(job.error.value_or("The recording could not be started."), job.folder);
}

void RecordingController::reportFailedStart(const std::string& reason,
                                            const std::optional<std::filesystem::path>& folder) {
    logRecordingWarning("Failed to start recording: ", reason);
    // Every failed start is said in the window, as a recording that stopped
    // before its first picture is: the folder (when one was made) is gone.
    emit stopProblem(
        QString::fromStdString(recordingFailureNotice(reason, folder.value_or(std::filesystem::path()), 0)));
    emit recordingStoppedOnFailure(std::nullopt);
}

void RecordingController::takeStartedServices(StartJob& job) {
    // The services of the last recording give way to this one's: the screen's
    // queue is drained before the tracker its callback names goes.
    screenCaptureService_ = job.screen;
    cameraCaptureService_ = job.camera;
    cursorTrackingService_.reset();
    outputURL_ = job.folder;
    capturedWidth_ = job.capturedWidth;
    capturedHeight_ = job.capturedHeight;

    journal_ = std::move(job.journal);
    folderLock_ = std::move(job.folderLock);
    isStartDateJournaled_ = false;
    isCameraDelayJournaled_ = false;
    journal_->appendStart({referenceDateNow(), capturedWidth_, capturedHeight_, job.camera != nullptr});
    cursorTrackingService_ = std::move(job.tracker);
    cursorTrackingService_->setJournal(journal_);
    // Input is measured from where the capture finds the area, a moved window's new place included.
    cursorTrackingService_->followCaptureOrigin(screenCaptureService_->captureOrigin());
    sessionClock_->tracker.store(cursorTrackingService_.get());
    if (std::optional<double> start = sessionClock_->hostStart()) cursorTrackingService_->setStartDate(*start);

    if (!job.camera && job.warmUpForTrack && job.warmUpForTrack == audioWarmUpService_ &&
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
    setPhase(Phase::recording);
    timer_.start();
}

void RecordingController::tickTimer() {
    if (!sessionClock_) return;
    if (std::optional<double> start = sessionClock_->hostStart()) setElapsedTime(hostTimeSeconds() - *start);
    journalWhatIsKnown();
}

void RecordingController::journalWhatIsKnown() {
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

void RecordingController::stopRecording(StopCompletion completion, std::optional<unsigned long> commandPressTime) {
    if (isStopping()) {
        if (completion) stopWaiters_.push_back(std::move(completion));
        return;
    }
    if (!isRecording()) {
        if (completion) completion(std::nullopt);
        return;
    }
    if (completion) stopWaiters_.push_back(std::move(completion));
    auto job = beginStop(commandPressTime);
    stopJob_ = job;
    stopWork_ = QtConcurrent::run(&workerPool(), [job] { job->run(); });
    whenFinished(this, stopWork_, [this, job] { finishStop(job); });
}

std::shared_ptr<RecordingController::StopJob> RecordingController::beginStop(
    std::optional<unsigned long> commandPressTime) {
    // The video lasts to this moment, and the microphone's track ends with it.
    if (screenCaptureService_) screenCaptureService_->markStopTime(hostTimeSeconds());
    setPhase(Phase::stopping);
    timer_.stop();
    auto job = std::make_shared<StopJob>();
    // No event is recorded from here on; the monitors and the helper finish stopping
    // in the job, first.
    if (cursorTrackingService_) {
        job->finishTrackerStop = cursorTrackingService_->beginStopTracking();
        if (commandPressTime) cursorTrackingService_->leaveOutInputFromPress(*commandPressTime);
    }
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
    job->folderLock = std::move(folderLock_);
    // Read before the screen stops: its stop clears the session start.
    if (job->camera && job->screen) {
        const std::optional<double> cameraStart = job->camera->firstSampleHostTime();
        const std::optional<double> screenStart = job->screen->sessionStartTime();
        if (cameraStart && screenStart) job->cameraStartDelay = std::max(0.0, *cameraStart - *screenStart);
    }
    return job;
}

void RecordingController::finishStop(const std::shared_ptr<StopJob>& job) {
    stopJob_.reset();
    for (const std::string& error : job->errors) logRecordingWarning("Recording failed: ", error);
    const std::filesystem::path& folder = job->folder;
    if (job->screenFailure) {
        emit stopProblem(
            QString::fromStdString(recordingFailureNotice(*job->screenFailure, folder, job->keptVideoLength)));
        // Not one picture reached the disk: the stop removed the folder, and the
        // library is left as it was.
        if (!(job->keptVideoLength > 0)) {
            job->folderLock.reset();
            return completeStop(std::nullopt, nullptr);
        }
    }
    completeStop(folder, std::move(job->folderLock));
}

void RecordingController::completeStop(const std::optional<std::filesystem::path>& folder,
                                       std::unique_ptr<RecordingFolderLock> folderLock) {
    setPhase(Phase::idle);
    setElapsedTime(0);
    outputURL_.reset();
    auto waiters = std::move(stopWaiters_);
    stopWaiters_.clear();
    // The editor that a completion opens on the folder takes the recording's hold
    // over: no other copy of the program can move or remove the folder in between.
    const RecordingFolderLock::HandOver handOver(std::move(folderLock));
    for (auto& waiter : waiters) waiter(folder);
}

void RecordingController::handleWriterFailure(const std::string& message) {
    if (phase_ != Phase::recording) return;
    // The capture has already stopped; the stop finishes what can be finished
    // and logs the writer's error.
    (void)message;
    stopRecording([this](std::optional<std::filesystem::path> folder) { emit recordingStoppedOnFailure(folder); });
}
