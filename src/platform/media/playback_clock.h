// PlaybackClock: the item time that one or more players show, on the host clock
// (hostTimeSeconds). The screen's player and the camera's player share one, so
// both show the same item time. While a player that was moved while playing
// waits for its frame it holds the clock: time stands still at the seek target
// and runs on from there once every holder has its frame. Main thread only.
#pragma once

#include <QObject>
#include <set>

class PlaybackClock : public QObject {
    Q_OBJECT
public:
    explicit PlaybackClock(QObject* parent = nullptr) : QObject(parent) {}

    double rate() const { return rate_; }
    bool isRunning() const { return rate_ > 0 && holders_.empty(); }
    bool isHeld() const { return !holders_.empty(); }

    // The item time at `hostTime`. Before the moment playback was set to start
    // (and while held) it is the start's item time.
    double itemTime(double hostTime) const;
    double itemTimeNow() const;
    // While running, item time anchorItem() is due at host time anchorHost().
    double anchorItem() const { return anchorItem_; }
    double anchorHost() const { return anchorHost_; }
    // The host time at which `itemTime` is due; only meaningful while running.
    double hostTimeFor(double itemTime) const;

    // Runs at `rate` (0 pauses; negative rates are not supported and pause) so
    // that `itemTime` is due at `atHostTime`.
    void setRate(double rate, double itemTime, double atHostTime);
    // Stops at the current item time.
    void pause();
    // Stops at `itemTime`.
    void pauseAt(double itemTime);
    // Moves to `itemTime`; a running clock goes on from there now.
    void jump(double itemTime);

    // While any holder holds it, a clock stands at its item time; when the last
    // lets go it runs on from there at the host time of the release.
    void hold(const void* holder);
    void release(const void* holder);

    // The first player made on a clock is its primary: the end of the primary's
    // file ends playback; the others' ends leave the clock running.
    const void* primary() const { return primary_; }
    void attach(const void* player);
    void detach(const void* player);

signals:
    // Any change other than time passing: rate, position, hold.
    void changed();

private:
    double rate_ = 0;
    double anchorItem_ = 0;
    double anchorHost_ = 0;
    std::set<const void*> holders_;
    const void* primary_ = nullptr;
};
