/*
 * Lists the sound server's microphones. listPulseSources connects, takes the loop lock and
 * requests the source list. onSource runs once per source and collects those that are not monitors
 * of a sink. It signals the loop on the final call, marked by eol or missing info, so the waiting
 * call can go on.
 */
#include "platform/audio/pulse_sources.h"

#include "platform/audio/pulse_connection.h"

namespace {

struct Listing {
    pa_threaded_mainloop* loop = nullptr;
    std::vector<MicrophoneDevice> sources;
};

void onSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* listing = static_cast<Listing*>(userdata);
    if (eol != 0 || !info) {
        pa_threaded_mainloop_signal(listing->loop, 0);
        return;
    }
    if (info->monitor_of_sink != PA_INVALID_INDEX) return;  // the sound of an output, not a microphone
    // Null name or description fields become empty strings rather than being dereferenced.
    listing->sources.push_back({info->name ? info->name : "", info->description ? info->description : ""});
}

}  // namespace

Result<std::vector<MicrophoneDevice>, std::string> listPulseSources() {
    auto connection = PulseConnection::connect("Ostraval");
    if (!connection) return fail(connection.error());
    PulseConnection& c = *connection.value();
    Listing listing;
    listing.loop = c.loop();
    // The threaded loop's lock is held while calling into the context and waiting; onSource then
    // runs on the loop's thread.
    LoopLock lock(c.loop());
    if (!c.waitFor(pa_context_get_source_info_list(c.context(), onSource, &listing))) {
        return fail("Could not list the sound server's sources: " + c.lastError());
    }
    return std::move(listing.sources);
}

bool canConnectToPulse() { return PulseConnection::connect("Ostraval").ok(); }
