/*
 * Keeps item time as an anchor pair (item time due at a host time) plus a rate, and every change
 * of rate, position or hold re-anchors and emits changed(). While any holder is registered, the
 * item time stands still at the anchor.
 */
#include "platform/media/playback_clock.h"

#include "platform/host_clock.h"

double PlaybackClock::itemTime(double hostTime) const {
    // For example, with rate 1, anchorItem 10 and anchorHost 100, host time 103 gives 13 and host
    // time 99 gives 10.
    if (!isRunning() || hostTime <= anchorHost_) {
        return anchorItem_;
    }
    return anchorItem_ + rate_ * (hostTime - anchorHost_);
}

double PlaybackClock::itemTimeNow() const { return itemTime(hostTimeSeconds()); }

double PlaybackClock::hostTimeFor(double itemTime) const {
    // A paused clock has no due time, so the anchor host is returned rather than dividing by a
    // zero rate.
    if (!(rate_ > 0)) {
        return anchorHost_;
    }
    return anchorHost_ + (itemTime - anchorItem_) / rate_;
}

void PlaybackClock::setRate(double rate, double itemTime, double atHostTime) {
    const double newRate = rate > 0 ? rate : 0;
    // An unchanged setting emits nothing.
    if (newRate == rate_ && itemTime == anchorItem_ && atHostTime == anchorHost_) {
        return;  // the second player of a pair setting the same start
    }
    rate_ = newRate;
    anchorItem_ = itemTime;
    anchorHost_ = atHostTime;
    emit changed();
}

void PlaybackClock::pause() { pauseAt(itemTimeNow()); }

void PlaybackClock::pauseAt(double itemTime) {
    if (rate_ == 0 && anchorItem_ == itemTime) {
        return;
    }
    rate_ = 0;
    anchorItem_ = itemTime;
    anchorHost_ = hostTimeSeconds();
    emit changed();
}

void PlaybackClock::jump(double itemTime) {
    anchorItem_ = itemTime;
    anchorHost_ = hostTimeSeconds();
    emit changed();
}

void PlaybackClock::hold(const void* holder) {
    // The first holder freezes the current item time as the anchor.
    if (holders_.empty()) {
        anchorItem_ = itemTimeNow();
        anchorHost_ = hostTimeSeconds();
    }
    if (holders_.insert(holder).second) {
        emit changed();
    }
}

void PlaybackClock::release(const void* holder) {
    if (holders_.erase(holder) == 0) {
        return;
    }
    if (holders_.empty()) {
        // The last release re-anchors at now, so time runs on from the held item time instead of
        // jumping ahead by the time spent held.
        anchorHost_ = hostTimeSeconds();
    }
    emit changed();
}

void PlaybackClock::attach(const void* player) {
    if (!primary_) {
        primary_ = player;
    }
}

void PlaybackClock::detach(const void* player) {
    if (primary_ == player) {
        primary_ = nullptr;
    }
    // A detached player also drops any hold it had, so the clock is not left standing.
    release(player);
}
