// PlayerAudioOutput: the sound of one player. An audio thread reads the file's
// sound with a reader of its own and writes it to a PulsePlaybackStream so that
// each sample is heard when the player's clock reaches its time (the stream's
// latency says when a sample written now is heard). Any change of the clock
// corks and flushes the stream; running again starts it afresh at the clock's
// time. Without a sound server, or when it goes away, it says so once on stderr
// and the player stays silent. Owned by the player; the destructor joins.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/worker_thread.h"

class PlayerAudioOutput {
public:
    struct Timing {
        bool running = false;   // the clock runs at rate 1 (other rates play no sound)
        double anchorItem = 0;  // item time `anchorItem` is due at host time `anchorHost`
        double anchorHost = 0;
        double startOffset = 0;  // item time t plays file time t - startOffset
        bool operator==(const Timing&) const = default;
    };

    PlayerAudioOutput();
    ~PlayerAudioOutput();
    PlayerAudioOutput(const PlayerAudioOutput&) = delete;
    PlayerAudioOutput& operator=(const PlayerAudioOutput&) = delete;

    void open(const std::filesystem::path& path);
    void setTiming(const Timing& timing);

    // Sample frames written to the sound server so far (for tests).
    int64_t framesWritten() const;

private:
    struct State;
    // What the thread does next besides writing: open a file, or follow a new timing.
    struct Step {
        std::optional<std::filesystem::path> open;
        std::optional<Timing> timing;
    };

    void run();
    std::optional<Step> takeStep(uint64_t& seenSerial);  // under the worker's lock
    void openFile(State& s, const std::filesystem::path& path);
    void follow(State& s, const Timing& timing);
    void write(State& s);
    void keepInTime(State& s);

    // Shared with the thread, under the worker's lock.
    std::optional<std::filesystem::path> openPath_;
    Timing timing_;
    uint64_t timingSerial_ = 0;

    std::atomic<int64_t> framesWritten_{0};
    WorkerThread worker_;  // last: stops and joins before everything above goes
};
