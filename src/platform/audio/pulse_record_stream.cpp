/*
 * Records from one source through its own PulseAudio connection. open asks the server for the
 * source's format, keeps 16-bit samples as they are and asks for floats otherwise, then connects a
 * record stream with a short fragment size. Each read callback runs on the loop thread with the
 * lock held. It times the waiting data with AudioSampleClock and hands every whole-frame fragment
 * to the handler as an AudioBuffer. stop, which the destructor also runs, closes the stream and
 * then the connection.
 */
#include "platform/audio/pulse_record_stream.h"

#include <cmath>
#include <cstring>

#include "platform/audio/pulse_connection.h"
#include "platform/host_clock.h"

namespace {

// State shared with onSourceInfo for one lookup; found stays false when the server lists no such
// source.
struct SourceQuery {
    pa_threaded_mainloop* loop = nullptr;
    bool found = false;
    pa_sample_spec sourceFormat{};
};

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* query = static_cast<SourceQuery*>(userdata);
    if (eol == 0 && info) {
        query->found = true;
        query->sourceFormat = info->sample_spec;
    }
    // Signals on every call, the end-of-list one included, so waitFor wakes and sees the operation
    // done.
    pa_threaded_mainloop_signal(query->loop, 0);
}

// Requested fragment length: the server aims to deliver about this much sound per read.
constexpr double kBufferSeconds = 0.02;

}  // namespace

Result<std::unique_ptr<PulseRecordStream>, std::string> PulseRecordStream::open(const std::string& sourceName,
                                                                                Handler handler) {
    auto connection = PulseConnection::connect("Ostraval microphone");
    if (!connection) return fail(connection.error());
    std::unique_ptr<PulseRecordStream> s(new PulseRecordStream());
    s->connection_ = std::move(connection.value());
    s->handler_ = std::move(handler);
    PulseConnection& c = *s->connection_;
    // An empty name means the server's default source.
    const std::string source = sourceName.empty() ? "@DEFAULT_SOURCE@" : sourceName;

    LoopLock lock(c.loop());
    SourceQuery query;
    query.loop = c.loop();
    if (!c.waitFor(pa_context_get_source_info_by_name(c.context(), source.c_str(), onSourceInfo, &query)) ||
        !query.found) {
        return fail("Could not find the microphone \"" + sourceName + "\": " + c.lastError());
    }

    pa_sample_spec streamFormat = query.sourceFormat;
    if (streamFormat.format == PA_SAMPLE_S16LE) {
        s->format_.sampleFormat = PcmFormat::int16;
        s->format_.bitsPerChannel = 16;
    } else {
        streamFormat.format = PA_SAMPLE_FLOAT32LE;  // the server converts every other format
        s->format_.sampleFormat = PcmFormat::float32;
        s->format_.bitsPerChannel = 32;
    }
    s->format_.sampleRateHz = static_cast<int>(streamFormat.rate);
    s->format_.channelCount = streamFormat.channels;
    // The clock is rebuilt here because it needs the source's sample rate.
    s->clock_ = AudioSampleClock(s->format_.sampleRateHz);

    // A null channel map takes the server's default for the channel count.
    s->stream_ = c.newStream("Microphone", &streamFormat, nullptr);
    if (!s->stream_) return fail("Could not create the microphone stream: " + c.lastError());
    // The callback is set before connecting, so the first data already finds it. It reaches the
    // object through s.get(), which the returned pointer owns.
    pa_stream_set_read_callback(
        s->stream_,
        [](pa_stream*, size_t bytes, void* self) { static_cast<PulseRecordStream*>(self)->onReadable(bytes); },
        s.get());

    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.fragsize =
        static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(kBufferSeconds * 1e6), &streamFormat));
    // With ADJUST_LATENCY, fragsize is honoured as the delivery size instead of the server's own
    // larger buffering.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(s->stream_, source.c_str(), &attributes, flags) < 0) {
        return fail("Could not open the microphone: " + c.lastError());
    }
    if (!c.waitUntilReady(s->stream_)) return fail("Could not open the microphone: " + c.lastError());
    return s;
}

PulseRecordStream::~PulseRecordStream() { stop(); }

void PulseRecordStream::stop() {
    if (!connection_) return;
    {
        LoopLock lock(connection_->loop());
        PulseConnection::closeStream(stream_);
    }
    // Read callbacks run with the loop locked, so none is running now; stopping the
    // loop's thread makes sure none follows.
    connection_.reset();
}

void PulseRecordStream::onReadable(size_t) {
    // Bytes per frame, for instance 8 for two channels of float.
    const size_t frameBytes =
        static_cast<size_t>(format_.channelCount) * (format_.sampleFormat == PcmFormat::int16 ? 2u : 4u);
    if (frameBytes == 0) return;
    // Anchors on everything readable now, which ends at the arrival time, before any of it is
    // stamped.
    clock_.placeArrival(static_cast<int>(pa_stream_readable_size(stream_) / frameBytes), hostTimeSeconds());
    while (pa_stream_readable_size(stream_) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        // Each peek yields one fragment: either a hole (null data) or samples.
        if (pa_stream_peek(stream_, &data, &bytes) < 0) return;
        // Zero bytes means the queue is empty; no fragment was taken, so there is nothing to drop.
        if (bytes == 0) return;
        if (!data) {
            // A hole: the server lost these samples. Time runs on over them, so the
            // sound after it keeps its true place.
            clock_.skip(static_cast<int>(bytes / frameBytes));
        } else if (bytes >= frameBytes) {
            // Only whole frames are copied. Example: 13 bytes of two-channel int16 gives 3 frames,
            // 12 bytes.
            AudioBuffer buffer;
            buffer.format = format_;
            buffer.frameCount = static_cast<int>(bytes / frameBytes);
            buffer.bytes.assign(static_cast<const uint8_t*>(data),
                                static_cast<const uint8_t*>(data) +
                                    static_cast<size_t>(buffer.frameCount) * frameBytes);
            // Holes are skipped before this point, so a gap moves the sound after it later by the
            // gap's length.
            buffer.presentationTime = clock_.stamp(buffer.frameCount);
            handler_(std::move(buffer));
        }
        // Runs for holes and samples alike; without it the same fragment would be peeked again.
        pa_stream_drop(stream_);
    }
}
