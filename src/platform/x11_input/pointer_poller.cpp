/*
 * Implements PointerPoller's thread loop. open() makes the X11Pointer connection ahead of time,
 * and start() reuses it, stores the callbacks and runs run() on the worker. stop() joins the
 * worker before dropping the connection and callbacks. Each turn, run() reads the position, cursor
 * serial and followed value, reports only when one changed or nothing was reported yet, then
 * sleeps to the next grid point.
 */
#include "platform/x11_input/pointer_poller.h"

#include "platform/host_clock.h"

PointerPoller::~PointerPoller() { stop(); }

bool PointerPoller::open(const std::string& displayName) {
    // A connection already open is kept, so a start that follows open() makes no second round trip
    // to the X server.
    if (pointer_ && pointer_->isOpen()) return true;
    auto pointer = std::make_unique<X11Pointer>(displayName);
    // pointer_ is only replaced by a connection that opened, so a failed open leaves the member as
    // it was.
    if (!pointer->isOpen()) return false;
    pointer_ = std::move(pointer);
    return true;
}

bool PointerPoller::start(Handler handler, std::chrono::milliseconds interval, const std::string& displayName,
                          Followed followed) {
    // A second start while running keeps the first handler, followed value and interval.
    if (isRunning()) return true;
    if (!open(displayName)) return false;
    handler_ = std::move(handler);
    followed_ = std::move(followed);
    // handler_ and followed_ are stored before the thread starts, so its first turn already sees
    // them.
    worker_.start("pointer-poll", [this, interval] { run(interval); });
    return true;
}

void PointerPoller::stop() {
    // The worker ends first: the thread uses pointer_ and both callbacks, so these are released
    // only after it has stopped.
    worker_.stop();
    pointer_.reset();
    handler_ = nullptr;
    followed_ = nullptr;
}

void PointerPoller::run(std::chrono::milliseconds interval) {
    std::optional<PointerPosition> lastPosition;
    unsigned long lastSerial = 0;
    std::uint64_t lastFollowed = 0;
    bool reported = false;
    double stillUntil = 0;  // the last reading that showed what was reported last
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        const std::optional<PointerPosition> position = pointer_->position();
        const double hostTime = hostTimeSeconds();
        if (position) {
            // Pixels are copied only for a cursor not reported last.
            std::optional<CursorImage> cursor = pointer_->currentCursorUnlessSerial(lastSerial);
            const unsigned long serial = cursor ? cursor->serial : 0;
            const std::uint64_t followed = followed_ ? followed_() : 0;
            const bool moved = !lastPosition || lastPosition->x != position->x || lastPosition->y != position->y;
            const bool newCursor = serial != lastSerial;
            // Example: two readings at (10,20) with the same serial and followed value give one
            // report; the second reading only moves stillUntil forward.
            if (!reported || moved || newCursor || followed != lastFollowed) {
                PointerSample sample;
                sample.hostTime = hostTime;
                sample.position = *position;
                sample.cursorSerial = serial;
                // The first report has no earlier reading that matched it, so it carries its own
                // time.
                sample.stillUntil = reported ? stillUntil : hostTime;
                // An unchanged serial returns no pixels, so an image is attached only to the first
                // report of each serial.
                if (newCursor && cursor && !cursor->pixels.empty()) sample.cursor = std::move(cursor);
                handler_(sample);
                reported = true;
                lastPosition = position;
                lastSerial = serial;
                lastFollowed = followed;
            }
            // Advanced on every reading that has a position, reported or not, so the next report
            // carries the last time the old state was still seen.
            stillUntil = hostTime;
        }
        // Paced on a fixed grid; a late turn is not made up for by a burst.
        next += interval;
        const auto now = std::chrono::steady_clock::now();
        // Example: with a 16 ms interval, a turn that ends 50 ms late resets next to now, so later
        // turns are again 16 ms apart.
        if (next < now) next = now;
        // False once stop() has asked the worker to end; the loop returns without another reading.
        if (!worker_.pauseUntil(next)) return;
    }
}
