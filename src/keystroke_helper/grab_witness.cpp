#include "keystroke_helper/grab_witness.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>

namespace zumikeys {

namespace {

// Whether server time `a` comes before `b`; the millisecond clock wraps after 49 days.
bool isEarlier(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

}  // namespace

void WitnessedPresses::add(const RawKeyPress& press) { presses_.push_back(press); }

bool WitnessedPresses::take(const RawKeyPress& press) {
    if (const auto found = std::find(presses_.begin(), presses_.end(), press); found != presses_.end()) {
        presses_.erase(presses_.begin(), found + 1);
        return true;
    }
    while (!presses_.empty() && isEarlier(presses_.front().timeMs, press.timeMs)) presses_.pop_front();
    return false;
}

bool isRecordedUnderGrab(const ModifierState& modifiers) { return isShortcut(modifiers); }

struct GrabWitness::State {
    std::unique_ptr<Display, decltype(&XCloseDisplay)> display{nullptr, XCloseDisplay};
    int xiOpcode = 0;
    WitnessedPresses presses;
};

GrabWitness::GrabWitness(std::unique_ptr<State> state) : state_(std::move(state)) {}
GrabWitness::~GrabWitness() = default;

std::unique_ptr<GrabWitness> GrabWitness::open() {
    auto s = std::make_unique<State>();
    s->display.reset(XOpenDisplay(nullptr));
    if (!s->display) return nullptr;
    Display* display = s->display.get();
    int xiEvent = 0, xiError = 0;
    if (!XQueryExtension(display, "XInputExtension", &s->xiOpcode, &xiEvent, &xiError)) return nullptr;
    // 2.0 on purpose: this is what keeps raw events from this connection while any
    // client holds a grab of the keyboard.
    int xiMajor = 2, xiMinor = 0;
    if (XIQueryVersion(display, &xiMajor, &xiMinor) != Success) return nullptr;

    unsigned char maskBits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(maskBits, XI_RawKeyPress);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof maskBits), maskBits};
    if (XISelectEvents(display, DefaultRootWindow(display), &mask, 1) != Success) return nullptr;
    XSync(display, False);  // a refused selection is reported through the error handler
    return std::unique_ptr<GrabWitness>(new GrabWitness(std::move(s)));
}

bool GrabWitness::isUnderGrab(const RawKeyPress& press) {
    Display* display = state_->display.get();
    // The server queued its copy of the press for this connection (if it sent one)
    // before the tap could read it, so before it answers the round trip.
    XSync(display, False);
    while (XEventsQueued(display, QueuedAlready) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != GenericEvent || event.xcookie.extension != state_->xiOpcode ||
            !XGetEventData(display, &event.xcookie))
            continue;  // keymap notices and the like, which every client gets
        if (event.xcookie.evtype == XI_RawKeyPress) {
            const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
            state_->presses.add({raw->deviceid, raw->sourceid, static_cast<std::uint32_t>(raw->time),
                                 static_cast<std::uint32_t>(raw->detail)});
        }
        XFreeEventData(display, &event.xcookie);
    }
    return !state_->presses.take(press);
}

}  // namespace zumikeys
