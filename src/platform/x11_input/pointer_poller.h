// PointerPoller: reads where the pointer is and which cursor is shown at a fixed
// interval, on a thread of its own with its own X connection, so that the thread
// that owns it never waits on the X server for them. It reports each change: the
// host time of the reading, the position and the cursor's serial, with the
// cursor's image the first time a serial is seen in a row, and the time of the last
// reading that still showed the report before. The owner can have a value of its
// own followed too: a change of it is reported like a move. The owner's callback
// runs on the poll thread.
#pragma once

#include "platform/worker_thread.h"
#include "platform/x11_input/x11_pointer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct PointerSample {
    double hostTime = 0;                // hostTimeSeconds() when the position was read
    PointerPosition position;           // root window pixels
    unsigned long cursorSerial = 0;     // the server's number of the cursor shown; 0 without XFixes
    std::optional<CursorImage> cursor;  // its image, when the serial differs from the last report's
    // hostTimeSeconds() of the last reading that still showed the previous report's
    // position, cursor and followed value: until then nothing changed. The reading's
    // own time for the first report.
    double stillUntil = 0;
};

class PointerPoller {
public:
    using Handler = std::function<void(const PointerSample&)>;
    // A value read on the poll thread with each reading; a change of it is reported.
    using Followed = std::function<std::uint64_t()>;

    PointerPoller() = default;
    ~PointerPoller();  // stops and joins

    PointerPoller(const PointerPoller&) = delete;
    PointerPoller& operator=(const PointerPoller&) = delete;

    // Opens $DISPLAY (or `displayName`) without starting the thread: the part of a
    // start that waits on the X server, done ahead on any thread (one at a time).
    bool open(const std::string& displayName = {});
    // Starts polling every `interval` on the opened connection (opening it first
    // when open() was not called). The first reading is always reported. `followed`
    // (optional) must be safe to call from the poll thread.
    bool start(Handler handler, std::chrono::milliseconds interval, const std::string& displayName = {},
               Followed followed = {});
    // Ends the thread and closes the connection; no callback runs after it returns.
    void stop();

    bool isRunning() const { return worker_.isRunning(); }

private:
    void run(std::chrono::milliseconds interval);

    std::unique_ptr<X11Pointer> pointer_;
    Handler handler_;
    Followed followed_;
    WorkerThread worker_;
};
