// FakeMediaPlayer: a MediaPlayer whose file, times and events the test controls.
// It records every call (seeks, rates, pauses, start offsets) and delivers the
// periodic ticks, the load result and the end of the item when the test says.
// FakePlayerFactory hands them to EditorViewModel and remembers what it made.
#pragma once

#include <QPointer>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/media/media_player.h"

class FakeMediaPlayer : public MediaPlayer {
public:
    struct RateCall {
        double rate = 0;
        double itemTime = 0;
        double atHostTime = 0;
    };

    explicit FakeMediaPlayer(Options options = {}) : options_(std::move(options)) {}

    // --- MediaPlayer ---
    void open(const std::filesystem::path& path) override { openedPath = path; }
    double duration() const override { return duration_; }
    QSize naturalSize() const override { return naturalSize_; }
    std::optional<ReadableVideoEnd> videoEnd() const override { return videoEnd_; }
    bool isLoaded() const override { return isLoaded_; }
    bool hasFailed() const override { return hasFailed_; }
    double currentTime() const override { return currentTime_; }
    void seek(double seconds) override {
        seeks.push_back(seconds);
        currentTime_ = seconds;
    }
    void setRate(double rate, double itemTime, double atHostTime) override {
        rateCalls.push_back({rate, itemTime, atHostTime});
        rate_ = rate;
        currentTime_ = itemTime;
    }
    void pause() override {
        ++pauseCount;
        rate_ = 0;
    }
    double rate() const override { return rate_; }
    void setStartOffset(double seconds) override { startOffsets.push_back(seconds); }
    int addPeriodicTimeObserver(double intervalSeconds, QObject* context, std::function<void(double)> fn) override {
        const int id = nextObserver_++;
        observers_[id] = Observer{intervalSeconds, context, std::move(fn)};
        return id;
    }
    void removeTimeObserver(int id) override { observers_.erase(id); }
    QImage currentFrame() const override { return frame_; }

    // --- what the test does ---
    // The file opened: `loaded` with these values.
    void finishLoading(double duration, QSize size) {
        duration_ = duration;
        naturalSize_ = size;
        isLoaded_ = true;
        emit loaded(duration, size);
    }
    // The end check after the load: `end`, the duration shortened to it when the
    // pictures stop early (as the real player does).
    void finishEndCheck(ReadableVideoEnd end) {
        videoEnd_ = end;
        if (end.stop != ReadableVideoEnd::Stop::none && end.seconds < duration_) duration_ = end.seconds;
        emit videoEndChecked();
    }
    void failLoading(const std::string& message) {
        hasFailed_ = true;
        emit failed(MediaError{message});
    }
    // One periodic delivery at item time `t` (to observers whose context lives).
    void tick(double t) {
        currentTime_ = t;
        auto copy = observers_;
        for (auto& [id, observer] : copy)
            if (observer.context) observer.fn(t);
    }
    void reachEnd() { emit playedToEnd(); }
    void showFrame(QImage frame) {
        frame_ = std::move(frame);
        emit frameChanged();
    }
    size_t observerCount() const { return observers_.size(); }
    double observerInterval() const { return observers_.empty() ? 0 : observers_.begin()->second.interval; }
    const Options& options() const { return options_; }

    std::filesystem::path openedPath;
    std::vector<double> seeks;
    std::vector<RateCall> rateCalls;
    std::vector<double> startOffsets;
    int pauseCount = 0;

private:
    struct Observer {
        double interval = 0;
        QPointer<QObject> context;
        std::function<void(double)> fn;
    };
    Options options_;
    double duration_ = 0;
    QSize naturalSize_;
    std::optional<ReadableVideoEnd> videoEnd_;
    bool isLoaded_ = false;
    bool hasFailed_ = false;
    double currentTime_ = 0;
    double rate_ = 0;
    QImage frame_;
    std::map<int, Observer> observers_;
    int nextObserver_ = 1;
};

// Makes FakeMediaPlayers for a view model and keeps pointers to them (owned by the
// view model: valid while it lives). The first is the screen's, the second the camera's.
class FakePlayerFactory {
public:
    std::function<std::unique_ptr<MediaPlayer>(const MediaPlayer::Options&)> factory() {
        return [this](const MediaPlayer::Options& options) {
            auto player = std::make_unique<FakeMediaPlayer>(options);
            made.push_back(player.get());
            return player;
        };
    }
    FakeMediaPlayer* screen() const { return made.empty() ? nullptr : made[0]; }
    FakeMediaPlayer* camera() const { return made.size() < 2 ? nullptr : made[1]; }

    std::vector<FakeMediaPlayer*> made;
};
