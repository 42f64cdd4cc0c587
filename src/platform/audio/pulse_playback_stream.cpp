/*
 * Opens its own PulseAudio connection and one playback stream of little-endian float samples,
 * connected corked with a latency target. Every other member locks the loop around a single stream
 * call. The caller drives writing: writableFrames says how much fits and write queues it.
 * setCorked and flush block until the server confirms, and latencySeconds reads the stream's
 * timing.
 */
#include "platform/audio/pulse_playback_stream.h"

#include "platform/audio/pulse_connection.h"

namespace {

// Completion callback for cork and flush: it wakes waitFor, which sleeps on the loop.
void signalLoop(pa_stream*, int, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

}  // namespace

Result<std::unique_ptr<PulsePlaybackStream>, std::string> PulsePlaybackStream::open(int sampleRateHz, int channelCount,
                                                                                    double targetLatencySeconds) {
    // The channel count must fit both the uint8_t channels field and the server's limit.
    if (sampleRateHz <= 0 || channelCount <= 0 || channelCount > int(PA_CHANNELS_MAX)) {
        return fail(std::string("Could not play the sound: unsupported sample rate or channel count."));
    }
    auto connection = PulseConnection::connect("Ostraval player");
    if (!connection) return fail(connection.error());
    std::unique_ptr<PulsePlaybackStream> s(new PulsePlaybackStream());
    s->connection_ = std::move(connection.value());
    s->sampleRateHz_ = sampleRateHz;
    s->channelCount_ = channelCount;
    PulseConnection& c = *s->connection_;

    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_FLOAT32LE;
    sampleFormat.rate = static_cast<uint32_t>(sampleRateHz);
    sampleFormat.channels = static_cast<uint8_t>(channelCount);
    pa_channel_map map{};
    // Default channel positions for the count, for instance front left and right for 2.
    pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);

    LoopLock lock(c.loop());
    s->stream_ = c.newStream("Playback", &sampleFormat, &map);
    if (!s->stream_) return fail("Could not create the playback stream: " + c.lastError());

    pa_buffer_attr attributes{};
    // A value of -1 leaves a field to the server, so only tlength, the target fill, is chosen.
    // Example: 0.05 s at 48000 Hz stereo float is 2400 frames, 19200 bytes.
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength =
        static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(targetLatencySeconds * 1e6), &sampleFormat));
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(-1);
    // START_CORKED keeps the stream silent until setCorked(false). The timing flags let
    // latencySeconds answer from interpolated server timing. ADJUST_LATENCY has the server size
    // its own buffers to meet tlength.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(s->stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        return fail("Could not open the playback stream: " + c.lastError());
    }
    if (!c.waitUntilReady(s->stream_)) return fail("Could not open the playback stream: " + c.lastError());
    return s;
}

PulsePlaybackStream::~PulsePlaybackStream() {
    if (!connection_) return;
    {
        LoopLock lock(connection_->loop());
        // The stream is closed under the lock before the connection, whose destructor stops the
        // loop thread, is released.
        PulseConnection::closeStream(stream_);
    }
    connection_.reset();
}

bool PulsePlaybackStream::isGood() {
    LoopLock lock(connection_->loop());
    return pa_context_get_state(connection_->context()) == PA_CONTEXT_READY &&
           pa_stream_get_state(stream_) == PA_STREAM_READY;
}

std::string PulsePlaybackStream::lastError() {
    LoopLock lock(connection_->loop());
    return connection_->lastError();
}

int PulsePlaybackStream::writableFrames() {
    LoopLock lock(connection_->loop());
    const size_t bytes = pa_stream_writable_size(stream_);
    // (size_t)-1 is the library's error value; it counts as no room.
    if (bytes == static_cast<size_t>(-1)) return 0;
    // Bytes become whole frames: 19200 bytes of stereo float is 2400 frames.
    return static_cast<int>(bytes / (sizeof(float) * static_cast<size_t>(channelCount_)));
}

bool PulsePlaybackStream::write(const float* interleaved, int frameCount) {
    if (frameCount <= 0) return true;
    LoopLock lock(connection_->loop());
    const size_t bytes = static_cast<size_t>(frameCount) * static_cast<size_t>(channelCount_) * sizeof(float);
    // PA_SEEK_RELATIVE appends after what was written before. With no free callback, the library
    // copies the samples, so the caller's buffer may be reused.
    return pa_stream_write(stream_, interleaved, bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0;
}

bool PulsePlaybackStream::setCorked(bool corked) {
    LoopLock lock(connection_->loop());
    // Blocks until the server confirms the change.
    return connection_->waitFor(pa_stream_cork(stream_, corked ? 1 : 0, signalLoop, connection_->loop()));
}

bool PulsePlaybackStream::flush() {
    LoopLock lock(connection_->loop());
    return connection_->waitFor(pa_stream_flush(stream_, signalLoop, connection_->loop()));
}

std::optional<double> PulsePlaybackStream::latencySeconds() {
    LoopLock lock(connection_->loop());
    pa_usec_t usec = 0;
    int negative = 0;
    // Fails with no value until timing information has arrived; a set negative flag is returned as
    // a latency below zero.
    if (pa_stream_get_latency(stream_, &usec, &negative) < 0) return std::nullopt;
    const double seconds = static_cast<double>(usec) * 1e-6;
    return negative ? -seconds : seconds;
}
