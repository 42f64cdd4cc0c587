/*
 * Sets up and tears down a threaded PulseAudio loop with one context, and provides the waits its
 * users need. connect blocks until the context is ready. newStream makes streams whose state
 * changes signal the loop. waitFor and waitUntilReady sleep on that signal until the server
 * answers; pa_threaded_mainloop_wait gives up the lock while sleeping, so the callbacks can run.
 */
#include "platform/audio/pulse_connection.h"

Result<std::unique_ptr<PulseConnection>, std::string> PulseConnection::connect(const std::string& clientName) {
    // Each early return drops c, whose destructor frees whatever was made so far.
    std::unique_ptr<PulseConnection> c(new PulseConnection());
    c->loop_ = pa_threaded_mainloop_new();
    if (!c->loop_) return fail(std::string("Could not create the sound server loop."));
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), clientName.c_str());
    if (!c->context_) return fail(std::string("Could not create the sound server context."));
    // Each context state change signals the loop and wakes the wait below; nothing else here wakes
    // it.
    pa_context_set_state_callback(
        c->context_,
        [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        c->loop_);
    // With no autospawn, a server that is not running makes the connect fail rather than being
    // started.
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return fail("Could not connect to the sound server: " + c->lastError());
    }
    if (pa_threaded_mainloop_start(c->loop_) < 0) return fail(std::string("Could not start the sound server loop."));
    LoopLock lock(c->loop_);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(c->context_);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) return fail("Could not connect to the sound server: " + c->lastError());
        pa_threaded_mainloop_wait(c->loop_);
    }
    return c;
}

PulseConnection::~PulseConnection() {
    // The loop thread stops first, so no callback runs while the context is disconnected and
    // released.
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
}

std::string PulseConnection::lastError() const { return pa_strerror(pa_context_errno(context_)); }

bool PulseConnection::waitFor(pa_operation* operation) {
    if (!operation) return false;
    // Waiting also ends when the context fails, since the operation might then never finish; the
    // result is then false unless it happens to be done.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) break;
        pa_threaded_mainloop_wait(loop_);
    }
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

pa_stream* PulseConnection::newStream(const char* name, const pa_sample_spec* sampleFormat, const pa_channel_map* map) {
    pa_stream* stream = pa_stream_new(context_, name, sampleFormat, map);
    if (!stream) return nullptr;
    pa_stream_set_state_callback(
        stream,
        [](pa_stream*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        loop_);
    return stream;
}

bool PulseConnection::waitUntilReady(pa_stream* stream) {
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) return true;
        if (!PA_STREAM_IS_GOOD(state)) return false;
        pa_threaded_mainloop_wait(loop_);
    }
}

void PulseConnection::closeStream(pa_stream*& stream) {
    if (!stream) return;
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}
