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
#include <thread>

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
// rates. Takes a few tenths of a second of CPU; blocks the calling thread for
// about as long, so never call it on the main thread.
EncoderSpeeds measureEncoderSpeeds(int width, int height, double fps);

// The process's memory of the choice: measurements made ahead (while the
// countdown runs) and whether HEVC fell behind in an earlier recording.
class CaptureCodecChoice {
public:
    using Measure = std::function<EncoderSpeeds(int width, int height, double fps)>;

    explicit CaptureCodecChoice(Measure measure = measureEncoderSpeeds);
    ~CaptureCodecChoice();  // waits for a measurement still running
    CaptureCodecChoice(const CaptureCodecChoice&) = delete;
    CaptureCodecChoice& operator=(const CaptureCodecChoice&) = delete;

    // The one the recordings of this process share.
    static CaptureCodecChoice& shared();

    // Starts measuring for width × height at `fps` on a thread of its own and
    // returns at once; nothing happens while a measurement is still running.
    void measureAhead(int width, int height, double fps);
    // The encoding for a recording of width × height at `fps` starting now: from a
    // measurement of that size and rate begun at most kFreshSeconds ago (made
    // ahead or by an earlier choice), else from one begun here. A measurement is
    // waited for until kLongestMeasurementSeconds after it began; one still
    // running then shows a machine far too slow for HEVC, and H.264 is chosen.
    CaptureEncoding choose(int width, int height, double fps);
    // The last choice and the rates it was made from.
    std::optional<CaptureEncoding> lastEncoding() const;
    std::optional<EncoderSpeeds> lastSpeeds() const;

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

    // Starts a measurement on the worker unless one is still running (mutex_ held).
    bool startMeasuring(int width, int height, double fps);

    Measure measure_;
    mutable std::mutex mutex_;
    std::optional<Measurement> fresh_;           // the newest
    std::shared_future<EncoderSpeeds> running_;  // the worker's
    std::optional<EncoderSpeeds> lastSpeeds_;
    std::optional<CaptureEncoding> lastEncoding_;
    std::jthread worker_;
    std::atomic<bool> hevcFellBehind_{false};
};
