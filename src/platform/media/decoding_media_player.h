// DecodingMediaPlayer: the MediaPlayer the application uses. Video is decoded on
// the player's own thread (VideoDecodeWorker) and the frame due on the shared
// PlaybackClock is published on the main thread; sound, when asked for, plays
// through the sound server from a second reader on an audio thread.
#pragma once

#include <QTimer>
#include <atomic>
#include <map>
#include <memory>

#include "platform/media/media_player.h"
#include "platform/media/video_decode_worker.h"

class PlaybackClock;
class PlayerAudioOutput;

class DecodingMediaPlayer : public MediaPlayer {
    Q_OBJECT
public:
    explicit DecodingMediaPlayer(Options options, QObject* parent = nullptr);
    ~DecodingMediaPlayer() override;

    void open(const std::filesystem::path& path) override;
    double duration() const override;
    QSize naturalSize() const override { return naturalSize_; }
    std::optional<ReadableVideoEnd> videoEnd() const override { return videoEnd_; }
    bool isLoaded() const override { return isLoaded_; }
    bool hasFailed() const override { return hasFailed_; }

    double currentTime() const override;
    void seek(double seconds) override;
    void setRate(double rate, double itemTime, double atHostTime) override;
    void pause() override;
    double rate() const override;
    void setStartOffset(double seconds) override;

    int addPeriodicTimeObserver(double intervalSeconds, QObject* context, std::function<void(double)> fn) override;
    void removeTimeObserver(int id) override;

    QImage currentFrame() const override { return current_; }
    int droppedFrameCount() const override { return droppedFrames_; }
    std::shared_ptr<PlaybackClock> clock() const override { return clock_; }

private:
    bool isPrimary() const;
    double clampItemTime(double seconds) const;
    void onWorkerOutput();
    void takeVideoEnd();
    void onClockChanged();
    void present();
    void updateObservers();
    void updateAudio();
    void startSeek(double itemTime);

    Options options_;
    std::shared_ptr<PlaybackClock> clock_;
    std::unique_ptr<VideoDecodeWorker> worker_;
    std::unique_ptr<PlayerAudioOutput> audio_;
    std::atomic<bool> outputPosted_{false};
    std::filesystem::path path_;

    bool isLoaded_ = false;
    bool hasFailed_ = false;
    double fileDuration_ = 0;
    QSize naturalSize_;
    std::optional<ReadableVideoEnd> videoEnd_;
    double startOffset_ = 0;

    uint64_t serial_ = 0;
    bool awaitingSeek_ = false;
    double seekTarget_ = 0;   // item time of the last seek
    bool isHolding_ = false;  // this player holds the clock until its seek's frame is there
    bool hasEnded_ = false;   // playedToEnd was sent since the last move

    // A seek before the start offset keeps its frame here until the clock reaches it.
    std::optional<DecodedPicture> frameAtStart_;
    QImage current_;
    double currentPts_ = -1;
    int droppedFrames_ = 0;
    QTimer presentTimer_;

    struct Observer {
        QTimer* timer = nullptr;
    };
    std::map<int, Observer> observers_;
    int nextObserverId_ = 1;
};
