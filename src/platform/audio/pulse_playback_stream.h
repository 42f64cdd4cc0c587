// PulsePlaybackStream: plays interleaved float samples on the sound server's
// default sink, with a short buffer so that what is written is heard soon and
// the stream's latency says when. Used by one thread (the player's audio
// thread); every call takes the connection's loop lock itself.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "support/result.h"

class PulseConnection;

class PulsePlaybackStream {
public:
    // Opens a corked stream; `targetLatencySeconds` is the buffer the server is
    // asked to keep filled.
    static Result<std::unique_ptr<PulsePlaybackStream>, std::string> open(int sampleRateHz, int channelCount,
                                                                          double targetLatencySeconds = 0.05);
    ~PulsePlaybackStream();
    PulsePlaybackStream(const PulsePlaybackStream&) = delete;
    PulsePlaybackStream& operator=(const PulsePlaybackStream&) = delete;

    int sampleRateHz() const { return sampleRateHz_; }
    int channelCount() const { return channelCount_; }

    // False once the server or the stream failed (for instance the server went away).
    bool isGood();
    // The server's text for the last failure.
    std::string lastError();

    // Sample frames the server takes now.
    int writableFrames();
    bool write(const float* interleaved, int frameCount);
    // A corked stream keeps what it has and plays nothing.
    bool setCorked(bool corked);
    // Drops everything written and not yet played.
    bool flush();
    // How long until a sample written now is heard; none before the server said.
    std::optional<double> latencySeconds();

private:
    PulsePlaybackStream() = default;
    std::unique_ptr<PulseConnection> connection_;
    struct pa_stream* stream_ = nullptr;
    int sampleRateHz_ = 0;
    int channelCount_ = 0;
};
