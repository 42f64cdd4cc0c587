// PulseConnection: a threaded PulseAudio main loop with one connected context,
// shared by the source listing and the record and playback streams. Every member
// that touches the context or a stream is called with the loop locked (LoopLock).
#pragma once

#include <pulse/pulseaudio.h>

#include <memory>
#include <string>

#include "support/result.h"

class PulseConnection {
public:
    static Result<std::unique_ptr<PulseConnection>, std::string> connect(const std::string& clientName);
    ~PulseConnection();

    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    std::string lastError() const;

    // Waits (loop locked) until the operation finished; false when the context failed meanwhile.
    bool waitFor(pa_operation* operation);

    // A new stream on the context whose state changes wake the loop's waiters; null
    // when it cannot be made.
    pa_stream* newStream(const char* name, const pa_sample_spec* sampleFormat, const pa_channel_map* map);
    // Waits (loop locked) until a connected stream of newStream is ready; false when
    // it failed meanwhile.
    bool waitUntilReady(pa_stream* stream);
    // Clears the stream's callbacks, disconnects and releases it (loop locked), and
    // sets `stream` to null; nothing when it is null already.
    static void closeStream(pa_stream*& stream);

private:
    PulseConnection() = default;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};
