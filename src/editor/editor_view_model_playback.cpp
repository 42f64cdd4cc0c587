// Playback: both players in step, the playhead, the kept range and the keys' actions.
#include <algorithm>

#include "editor/editor_key_monitor.h"
#include "editor/editor_view_model.h"
#include "platform/host_clock.h"

namespace {

constexpr double kPeriodicInterval = 1.0 / 30.0;
constexpr double kStartLead = 0.05;  // both players start this far ahead of now

}  // namespace

void EditorViewModel::setupTimeObserver() {
    if (timeObserver_) player_->removeTimeObserver(*timeObserver_);
    // The player's time is read when the tick is handled, not when it was posted: a
    // seek in between (say, right after a pause) must not be undone by the older time.
    timeObserver_ = player_->addPeriodicTimeObserver(kPeriodicInterval, this, [this](double) {
        QMetaObject::invokeMethod(
            this, [this] { handlePlaybackTick(player_->currentTime()); }, Qt::QueuedConnection);
    });
}

void EditorViewModel::setupEndObserver() {
    if (hasEndObserver_) return;
    hasEndObserver_ = true;
    connect(player_.get(), &MediaPlayer::playedToEnd, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { handlePlayedToEnd(); }, Qt::QueuedConnection);
    });
}

void EditorViewModel::setupKeyMonitor() { keyMonitor_ = std::make_unique<EditorKeyMonitor>(this); }

bool EditorViewModel::isRangeRestricted() const {
    const TrimState& trim = project_.trimState;
    return trim.inPoint > 0 || trim.outPoint.has_value() || !trim.cutSegments.empty();
}

double EditorViewModel::rangeEnd() const { return project_.trimState.outPoint.value_or(duration_); }

void EditorViewModel::pausePlayers() {
    player_->pause();
    if (cameraPlayer_) cameraPlayer_->pause();
}

void EditorViewModel::seek(double seconds) {
    player_->seek(seconds);
    if (isCameraReady_ && cameraPlayer_) cameraPlayer_->seek(seconds);
    setCurrentTime(seconds);
}

void EditorViewModel::togglePlayback() {
    if (!isCameraReady_) return;
    if (isPlaying_) {
        pausePlayers();
        setIsPlaying(false);
        return;
    }
    if (player_->hasFailed()) return;  // nothing to play: the time stays at the start
    if (isRangeRestricted()) {
        const double in = project_.trimState.inPoint;
        if (currentTime_ < in || currentTime_ >= rangeEnd()) seek(in);
    }
    const double hostTime = hostTimeSeconds() + kStartLead;
    const double itemTime = player_->currentTime();
    player_->setRate(1.0, itemTime, hostTime);
    if (cameraPlayer_) cameraPlayer_->setRate(1.0, itemTime, hostTime);
    setIsPlaying(true);
}

void EditorViewModel::handlePlaybackTick(double time) {
    setCurrentTime(time);
    if (!isPlaying_ || !isRangeRestricted()) return;
    if (rangeEnd() <= time) {
        pausePlayers();
        setIsPlaying(false);
        return;
    }
    std::vector<TimeRange> cuts = project_.trimState.cutSegments;
    std::ranges::stable_sort(cuts, [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    for (const TimeRange& cut : cuts) {
        if (cut.start <= time && time < cut.end) {
            seek(cut.end);
            return;
        }
    }
}

void EditorViewModel::handleVideoFailed() {
    // A start asked for before the failure was known ends; the player stands at 0.
    if (isPlaying_) {
        pausePlayers();
        setIsPlaying(false);
    }
    setCurrentTime(0);
}

void EditorViewModel::handlePlayedToEnd() {
    pausePlayers();
    setIsPlaying(false);
    seek(project_.trimState.inPoint);
}

void EditorViewModel::handleEscape() {
    if (isMarkingCut_) {
        cancelCutMarking();
    } else if (selectedKeyframeID_) {
        setSelectedKeyframeID(std::nullopt);
    }
}

void EditorViewModel::stepPlayhead(double delta) {
    if (isPlaying_) togglePlayback();
    const double target = currentTime_ + delta;
    if (delta < 0) seek(target < 0 ? 0 : target);
    else seek(duration_ < target ? duration_ : target);
}
