// The codec of a screen recording, chosen from what this machine encodes right
// now: a short encode of a few synthetic frames at the recording's size in HEVC
// and in H.264, on the CPUs the process may use, and the rule that turns those
// rates into a choice. HEVC falling behind in the first seconds of a recording
// is remembered for the rest of the run, and later recordings use H.264.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "recording/capture_writer_settings.h"

// Frames a second each encoder sustained in the measurement (0: it could not run).
struct EncoderSpeeds {
    double hevcFps = 0;
    double h264Fps = 0;

    bool operator==(const EncoderSpeeds&) const = default;
};

// The codec rule: HEVC where the measured HEVC rate leaves clear headroom over the
// recording's `fps` and HEVC has not fallen behind before in this run; H.264 (at
// the same bit rate, about half the CPU) otherwise.
CaptureEncoding chooseCaptureEncoding(const EncoderSpeeds& measured, double fps, bool hevcFellBehind);

// Encodes a few synthetic frames of width × height (a page of text lines that
// scrolls every frame) in each codec with the capture's settings and returns the
// rates; HEVC only at a size libx265HandlesSize allows (its rate is 0
// elsewhere). Takes a few tenths of a second of CPU; blocks the calling thread for
// about as long, so never call it on the main thread. A stop requested through
// `stop` ends it within about one frame's encoding (the rates are then 0). The
// probe files live in a temporary folder of its own that goes with them on every
// way out; a failure (out of memory included) gives 0 for both.
EncoderSpeeds measureEncoderSpeeds(int width, int height, double fps, std::stop_token stop = {});

// The process's memory of the choice: measurements made ahead (while the
// countdown runs) and whether HEVC fell behind in an earlier recording.
//
// Each measurement runs on a thread of its own and is stopped when its answer no
// longer counts: kLongestMeasurementSeconds after it began, when one of another
// size or rate replaces it, when it is abandoned, and when the choice goes (which
// waits for that stop, about one frame's encoding). A measurement stopped early
// reads 0 for both rates, so it gives H.264.
class CaptureCodecChoice {
public:
    using Measure = std::function<EncoderSpeeds(int width, int height, double fps, std::stop_token stop)>;

    // `longestMeasurementSeconds`: how long a measurement may run (tests shorten it).
    explicit CaptureCodecChoice(Measure measure = measureEncoderSpeeds,
                                double longestMeasurementSeconds = kLongestMeasurementSeconds);
    ~CaptureCodecChoice();  // stops the measurements still running and waits for them
    CaptureCodecChoice(const CaptureCodecChoice&) = delete;
    CaptureCodecChoice& operator=(const CaptureCodecChoice&) = delete;

    // The one the recordings of this process share.
    static CaptureCodecChoice& shared();

    // Starts measuring for width × height at `fps` and returns at once; nothing
    // happens while a measurement of that size and rate is still running, and one
    // of another size or rate still running is stopped. A size where HEVC is not
    // safe (libx265HandlesSize) is not measured.
    void measureAhead(int width, int height, double fps);
    // Stops the measurement still running, if any, without waiting for it: no
    // recording will use it (the countdown it was made for was cancelled).
    void abandonMeasuring();
    // The encoding for a recording of width × height at `fps` starting now: from a
    // measurement of that size and rate begun at most kFreshSeconds ago (made
    // ahead or by an earlier choice), else from one begun here. A measurement is
    // waited for until kLongestMeasurementSeconds after it began; one still
    // running then shows a machine far too slow for HEVC: it is stopped, and
    // H.264 is chosen. A size where HEVC is not safe gets H.264 at once, measuring
    // nothing (lastSpeeds is then none).
    CaptureEncoding choose(int width, int height, double fps);
    // The last choice and the rates it was made from.
    std::optional<CaptureEncoding> lastEncoding() const;
    std::optional<EncoderSpeeds> lastSpeeds() const;
    // Measurements whose threads have not ended yet (stopped ones included).
    int measurementsRunning();

    // A HEVC recording dropped frames in its first seconds: later choices are H.264.
    void noteHevcFellBehind() { hevcFellBehind_.store(true); }
    bool hevcFellBehind() const { return hevcFellBehind_.load(); }

    static constexpr double kFreshSeconds = 20;
    static constexpr double kLongestMeasurementSeconds = 3;

private:
    // A measurement of one size and rate, begun at `startedAt` (host time).
    struct Measurement {
        int width = 0;
        int height = 0;
        double fps = 0;
        double startedAt = 0;
        std::shared_future<EncoderSpeeds> speeds;
    };
    // A measurement's thread and what it gives.
    struct Worker {
        std::jthread thread;
        std::shared_future<EncoderSpeeds> speeds;
    };

    // Starts a measurement on a thread of its own, stopping the one still running
    // (mutex_ held).
    void startMeasuring(int width, int height, double fps);
    // Stops the running measurement and keeps its thread until it ends (mutex_ held).
    void retireRunning();
    // Joins the threads of measurements that have ended (mutex_ held).
    void reapEnded();

    Measure measure_;
    double longestMeasurementSeconds_;
    mutable std::mutex mutex_;
    std::optional<Measurement> fresh_;  // the newest
    std::optional<Worker> running_;     // the newest measurement's thread, until it is replaced or stopped
    std::vector<Worker> retired_;       // stopped or replaced, perhaps still ending
    std::optional<EncoderSpeeds> lastSpeeds_;
    std::optional<CaptureEncoding> lastEncoding_;
    std::atomic<bool> hevcFellBehind_{false};
};
