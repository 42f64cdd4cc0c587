// MediaPlayer: plays one movie file for the editor: exact seeks, timed frames
// on the main thread, sound through the sound server, and a clock that several
// players can share so the camera stays in step with the screen. Lives on the
// main thread; decoding runs on threads the player owns and joins.
// The editor holds players through this interface so tests can give it fakes;
// `MediaPlayer::create` makes the real one.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/media/media_error.h"
#include "platform/media/readable_video_end.h"

class PlaybackClock;

class MediaPlayer : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool playsAudio = true;  // the camera's player stays silent
        // A player made with a clock follows it; without one it makes its own.
        // The first player made on a clock leads it: its seeks move the clock and
        // its end ends playback; the others' ends leave the clock running.
        std::shared_ptr<PlaybackClock> clock;
        // Checks, after loading, where the pictures end as far as they read as
        // recorded (videoEnd). Without it they are taken to last as far as the
        // file's index places them.
        bool checksVideoEnd = true;
    };
    static std::unique_ptr<MediaPlayer> create(Options options, QObject* parent = nullptr);
    explicit MediaPlayer(QObject* parent = nullptr) : QObject(parent) {}
    ~MediaPlayer() override = default;

    // Opens the file on the player's own thread; `loaded` or `failed` follows.
    virtual void open(const std::filesystem::path& path) = 0;
    virtual double duration() const = 0;  // 0 until loaded
    virtual QSize naturalSize() const = 0;
    // Where the pictures end as far as they read as recorded (damaged data, a file
    // cut short), as MediaReader::probeReadableVideoEnd finds it: checked after
    // `loaded`, so the first picture and the length need not wait for it. None
    // until `videoEndChecked`; an end that stops early has shortened duration() to it.
    virtual std::optional<ReadableVideoEnd> videoEnd() const { return std::nullopt; }
    virtual bool isLoaded() const = 0;
    // The file could not be opened (`failed` was sent): the player stays at time 0
    // and does not play.
    virtual bool hasFailed() const { return false; }

    // Item time: file time plus the start offset.
    virtual double currentTime() const = 0;
    // Shows the last frame at or before `seconds`, clamped into the file; a newer
    // seek replaces one under way.
    virtual void seek(double seconds) = 0;
    // Plays at `rate` (0 pauses) so that `itemTime` is shown at host time `atHostTime`.
    // A player whose file failed does not start.
    virtual void setRate(double rate, double itemTime, double atHostTime) = 0;
    virtual void pause() = 0;
    virtual double rate() const = 0;
    // Item time t shows file time t - seconds; nothing is shown before `seconds`.
    virtual void setStartOffset(double seconds) = 0;

    // Calls `fn(currentTime)` on the main thread every `intervalSeconds` while
    // playing; the observer dies with `context`. Returns an id for removal.
    virtual int addPeriodicTimeObserver(double intervalSeconds, QObject* context, std::function<void(double)> fn) = 0;
    virtual void removeTimeObserver(int id) = 0;

    // The frame shown now (null before the first); valid until the next frameChanged.
    virtual QImage currentFrame() const = 0;
    virtual int droppedFrameCount() const { return 0; }

    // The clock this player follows, to hand to a player that must keep in step
    // (Options::clock); fakes may have none.
    virtual std::shared_ptr<PlaybackClock> clock() const { return nullptr; }

signals:
    void loaded(double duration, QSize naturalSize);
    // videoEnd() is known; duration() may have become shorter.
    void videoEndChecked();
    void failed(MediaError error);
    void frameChanged();
    void playedToEnd();
};
