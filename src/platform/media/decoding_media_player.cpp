/*
 * Plays one file for the MediaPlayer interface: a VideoDecodeWorker decodes on its own thread, and
 * the main thread shows each frame once the PlaybackClock reaches it, with optional sound driven
 * from the same clock. Every seek bumps serial_, and the worker's results are asked for by that
 * serial, so frames of a superseded seek are never taken. Worker output arrives as one queued
 * call, which records the open result and the video end and then runs present(). present() takes
 * the seek's frame and then the frames due at the clock's time, detects the end, and arms a
 * one-shot timer for the next change. Clock changes come back queued through onClockChanged.
 */
#include "platform/media/decoding_media_player.h"

#include <algorithm>
#include <cmath>

#include "platform/host_clock.h"
#include "platform/media/media_log.h"
#include "platform/media/playback_clock.h"
#include "platform/media/player_audio_output.h"

std::unique_ptr<MediaPlayer> MediaPlayer::create(Options options, QObject* parent) {
    return std::make_unique<DecodingMediaPlayer>(std::move(options), parent);
}

DecodingMediaPlayer::DecodingMediaPlayer(Options options, QObject* parent)
    : MediaPlayer(parent), options_(std::move(options)) {
    // Players given one clock share its time; clock_->primary() decides which of them moves it
    // when seeking, failing or ending.
    clock_ = options_.clock ? options_.clock : std::make_shared<PlaybackClock>();
    clock_->attach(this);
    // Queued: a player that moves the clock finishes its own move first, and the
    // other player of a pair has had its own seek or start called by then.
    connect(clock_.get(), &PlaybackClock::changed, this, &DecodingMediaPlayer::onClockChanged, Qt::QueuedConnection);
    presentTimer_.setSingleShot(true);
    presentTimer_.setTimerType(Qt::PreciseTimer);
    connect(&presentTimer_, &QTimer::timeout, this, &DecodingMediaPlayer::present);
    // Runs on the worker's thread. Clearing outputPosted_ before onWorkerOutput lets output that
    // arrives during that call post another.
    worker_ = std::make_unique<VideoDecodeWorker>([this] {
        // One posted call at a time; it takes everything that is there.
        if (!outputPosted_.exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    outputPosted_ = false;
                    onWorkerOutput();
                },
                Qt::QueuedConnection);
        }
    });
    if (options_.playsAudio) {
        audio_ = std::make_unique<PlayerAudioOutput>();
    }
}

DecodingMediaPlayer::~DecodingMediaPlayer() {
    presentTimer_.stop();
    worker_.reset();  // joins the decode thread; nothing is posted after this
    audio_.reset();
    // A seek still waiting for its frame holds the clock; the hold is given back before detaching.
    if (isHolding_) {
        clock_->release(this);
    }
    clock_->detach(this);
}

bool DecodingMediaPlayer::isPrimary() const { return clock_->primary() == this; }

void DecodingMediaPlayer::open(const std::filesystem::path& path) {
    // startSeek below bumps serial_, so frames still pending from the previous file's seeks are
    // not taken.
    path_ = path;
    isLoaded_ = false;
    hasFailed_ = false;
    fileDuration_ = 0;
    naturalSize_ = {};
    videoEnd_.reset();
    current_ = {};
    currentPts_ = -1;
    worker_->open(path, options_.checksVideoEnd);
    if (audio_) {
        audio_->open(path);
    }
    // The first frame (or the one a seek before loading asked for) follows the load.
    startSeek(clampItemTime(clock_->itemTimeNow()));
}

// For example, a 10 s file with a 2 s offset lasts 12 s. Before loading this is 0, and
// clampItemTime then does not cap times.
double DecodingMediaPlayer::duration() const { return isLoaded_ ? fileDuration_ + startOffset_ : 0; }

double DecodingMediaPlayer::clampItemTime(double seconds) const {
    if (hasFailed_) {
        return 0;  // nothing to show anywhere else
    }
    // With a 12 s item, -1 gives 0 and 15 gives 12; before loading only negative times are cut.
    double t = std::max(0.0, seconds);
    if (isLoaded_) {
        t = std::min(t, duration());
    }
    return t;
}

double DecodingMediaPlayer::currentTime() const { return clampItemTime(clock_->itemTimeNow()); }

double DecodingMediaPlayer::rate() const { return clock_->rate(); }

void DecodingMediaPlayer::seek(double seconds) {
    const double t = clampItemTime(seconds);
    hasEnded_ = false;
    // While the clock plays, the seeking player holds it so that playback waits for the new frame;
    // present() releases the hold.
    if (clock_->rate() > 0 && !hasFailed_ && !isHolding_) {
        clock_->hold(this);
        isHolding_ = true;
    }
    // The leading player moves the clock; a follower only goes where it is told.
    if (isPrimary() || !clock_->primary()) {
        clock_->jump(t);
    }
    startSeek(t);
}

void DecodingMediaPlayer::startSeek(double itemTime) {
    seekTarget_ = itemTime;
    awaitingSeek_ = true;
    frameAtStart_.reset();
    // The worker works in file time, at least 0. For example, item time 1.5 s with a 2 s offset
    // asks for the file's 0 s.
    worker_->seek(std::max(0.0, itemTime - startOffset_), ++serial_);
}

void DecodingMediaPlayer::setRate(double rate, double itemTime, double atHostTime) {
    // A failed file may be paused but never started.
    if (hasFailed_ && rate > 0) {
        return;
    }
    hasEnded_ = false;
    clock_->setRate(rate, itemTime, atHostTime);
}

void DecodingMediaPlayer::pause() { clock_->pause(); }

void DecodingMediaPlayer::setStartOffset(double seconds) {
    startOffset_ = std::max(0.0, seconds);
    hasEnded_ = false;
    updateAudio();
    if (isLoaded_) {
        startSeek(clampItemTime(clock_->itemTimeNow()));
    }
}

int DecodingMediaPlayer::addPeriodicTimeObserver(double intervalSeconds, QObject* context,
                                                 std::function<void(double)> fn) {
    const int id = nextObserverId_++;
    auto* timer = new QTimer(this);
    // Rounded to whole milliseconds, at least 1: 0.0004 s gives 1 ms.
    timer->setInterval(std::max(1, int(std::lround(intervalSeconds * 1000))));
    timer->setTimerType(Qt::PreciseTimer);
    // When the context object is destroyed, the callback stops being called; the timer itself
    // belongs to the player.
    connect(timer, &QTimer::timeout, context ? context : this, [this, fn = std::move(fn)] { fn(currentTime()); });
    observers_[id] = Observer{timer};
    // A new observer starts at once if the clock is already playing.
    updateObservers();
    return id;
}

void DecodingMediaPlayer::removeTimeObserver(int id) {
    auto it = observers_.find(id);
    if (it == observers_.end()) {
        return;
    }
    delete it->second.timer;
    observers_.erase(it);
}

void DecodingMediaPlayer::updateObservers() {
    const bool playing = clock_->rate() > 0;
    // Timers run only while the rate is positive; a timer that is already running is not
    // restarted, so its period stays even.
    for (auto& [id, observer] : observers_) {
        if (playing && !observer.timer->isActive()) {
            observer.timer->start();
        } else if (!playing) {
            observer.timer->stop();
        }
    }
}

void DecodingMediaPlayer::onWorkerOutput() {
    // The open result is taken once; later output goes straight on to the video end and present().
    if (auto opened = worker_->takeOpenResult()) {
        if (opened->ok()) {
            isLoaded_ = true;
            fileDuration_ = opened->value().durationSeconds;
            naturalSize_ = QSize(opened->value().width, opened->value().height);
            updateAudio();
            emit loaded(duration(), naturalSize_);
        } else {
            hasFailed_ = true;
            qCWarning(lcMedia, "Ostraval: %s: %s", path_.c_str(), opened->error().message.c_str());
            // A clock started before the failure was known stops, back at the start.
            if (isPrimary() || !clock_->primary()) {
                clock_->pauseAt(0);
            }
            emit failed(opened->error());
        }
    }
    takeVideoEnd();
    present();
}

void DecodingMediaPlayer::takeVideoEnd() {
    std::optional<ReadableVideoEnd> end = worker_->takeVideoEnd();
    if (!end || !isLoaded_) {
        return;
    }
    videoEnd_ = end;
    // Pictures that stop early end the item there: the timeline, the seeks and
    // the end of playback follow the shorter length.
    if (end->stop != ReadableVideoEnd::Stop::none && end->seconds < fileDuration_) {
        // For example, a 10 s file whose pictures stop at 8.4 s now lasts 8.4 s; a later end never
        // lengthens it.
        fileDuration_ = std::max(0.0, end->seconds);
    }
    emit videoEndChecked();
}

void DecodingMediaPlayer::updateAudio() {
    if (!audio_) {
        return;
    }
    PlayerAudioOutput::Timing timing;
    // Sound plays only at rate 1 on a running clock after loading.
    timing.running = isLoaded_ && clock_->isRunning() && clock_->rate() == 1.0;
    timing.anchorItem = clock_->anchorItem();
    timing.anchorHost = clock_->anchorHost();
    timing.startOffset = startOffset_;
    if (!timing.running) {
        timing.anchorItem = timing.anchorHost = 0;  // any pause is the same pause
    }
    audio_->setTiming(timing);
}

void DecodingMediaPlayer::onClockChanged() {
    // The worker is told whether the clock is playing.
    worker_->setPlaying(clock_->rate() > 0);
    updateObservers();
    updateAudio();
    if (clock_->rate() > 0 && isLoaded_ && !awaitingSeek_ && !hasFailed_) {
        // Another player moved the clock, or playback starts somewhere else than
        // this player stands: go there unless the frames at hand cover it.
        const double fileTime = clock_->itemTimeNow() - startOffset_;
        bool covered = false;
        // With currentPts_ at 5.0 and frames queued to 6.0, file time 6.3 is covered (up to 6.5),
        // while 4.9 or 7 seeks. A frame waiting before the start offset covers any time up to half
        // a second past it.
        if (frameAtStart_) {
            covered = fileTime < frameAtStart_->ptsSeconds + 0.5;
        } else if (fileTime >= 0 && currentPts_ >= 0) {
            // With nothing queued for this serial, the shown frame alone bounds the range.
            const double last = worker_->lastQueuedPts(serial_).value_or(currentPts_);
            covered = fileTime >= currentPts_ - 1e-6 && fileTime <= std::max(last, currentPts_) + 0.5;
        }
        if (!covered) {
            startSeek(clampItemTime(clock_->itemTimeNow()));
        }
    }
    // A pause leaves the present timer stopped, and a start schedules it.
    present();
}

void DecodingMediaPlayer::present() {
    // Each call reschedules from scratch; the timer starts again below only while the clock runs
    // and the item has not ended.
    presentTimer_.stop();
    bool changed = false;
    if (awaitingSeek_) {
        // Only the latest seek's result is taken; an older one's frame is ignored.
        if (auto result = worker_->takeSeekResult(serial_)) {
            awaitingSeek_ = false;
            currentPts_ = result->ptsSeconds;
            // A seek before the start offset shows nothing until the clock passes it. With a 2 s
            // offset and a seek to 1 s, the file's first frame waits in frameAtStart_.
            if (seekTarget_ < startOffset_ && !result->image.isNull()) {
                current_ = QImage();  // nothing before the start offset
                frameAtStart_ = std::move(result);
            } else {
                current_ = result->image;
            }
            changed = true;
            if (isHolding_) {
                isHolding_ = false;
                clock_->release(this);
            }
        } else if (hasFailed_ && isHolding_) {
            isHolding_ = false;
            clock_->release(this);
        }
    }
    if (!awaitingSeek_ && isLoaded_ && clock_->isRunning()) {
        const double now = hostTimeSeconds();
        const double item = clock_->itemTime(now);
        const double fileTime = item - startOffset_;
        if (fileTime >= 0) {
            if (frameAtStart_) {
                current_ = frameAtStart_->image;
                frameAtStart_.reset();
                changed = true;
            }
            int skipped = 0;
            // The count of frames passed over to reach the due one adds to droppedFrames_.
            if (auto due = worker_->takeDue(serial_, fileTime, &skipped)) {
                current_ = due->image;
                currentPts_ = due->ptsSeconds;
                droppedFrames_ += skipped;
                changed = true;
            }
        }
        // Reached within a microsecond of the duration. hasEnded_ makes playedToEnd fire once;
        // seek, setRate and setStartOffset clear it.
        if (item >= duration() - 1e-6) {
            if (!hasEnded_) {
                hasEnded_ = true;
                // The last frame is announced before playedToEnd.
                if (changed) {
                    changed = false;
                    emit frameChanged();
                }
                // The camera's end leaves the screen playing on; its last frame stays.
                if (isPrimary()) {
                    clock_->pauseAt(duration());
                }
                emit playedToEnd();
            }
        } else {
            // The timer wakes at the earliest of the end, the start offset when a frame waits
            // there, and the next queued frame. A wake 20.4 ms away gives 21 ms; one already past
            // gives 0.
            double wake = clock_->hostTimeFor(duration());
            if (frameAtStart_) {
                wake = std::min(wake, clock_->hostTimeFor(startOffset_));
            } else if (auto next = worker_->nextPts(serial_)) {
                wake = std::min(wake, clock_->hostTimeFor(*next + startOffset_));
            }
            presentTimer_.start(std::max(0, int(std::ceil((wake - now) * 1000))));
        }
    }
    if (changed) {
        emit frameChanged();
    }
}
