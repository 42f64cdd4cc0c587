// RawPointerMonitor: reports every mouse button press and release of the X session
// (XInput2 raw events on the root window, listened to only: input is never grabbed
// or altered), also while a window or another client holds a grab, from a thread of
// its own, with the pointer's position and the host time at which the event was
// read. The owner's callback runs on that thread.
#pragma once

#include "platform/process/unique_fd.h"
#include "platform/x11/x_display.h"

#include <functional>
#include <string>
#include <thread>

struct RawButtonEvent {
    int button = 0;        // X button number: 1 left, 2 middle, 3 right, 4–7 wheel
    bool isPress = false;  // press or release
    double x = 0;          // pointer position when the event was read, root window pixels
    double y = 0;
    double hostTime = 0;           // hostTimeSeconds() when the event was read
    unsigned long serverTime = 0;  // the X server's time of the event (milliseconds, wraps at 32 bits)
};

class RawPointerMonitor {
public:
    using Handler = std::function<void(const RawButtonEvent&)>;

    RawPointerMonitor() = default;
    ~RawPointerMonitor();  // stops and joins

    RawPointerMonitor(const RawPointerMonitor&) = delete;
    RawPointerMonitor& operator=(const RawPointerMonitor&) = delete;

    // Opens $DISPLAY (or `displayName`) and selects raw button events, without
    // starting the thread: the part of a start that waits on the X server, done
    // ahead on any thread (one at a time). False when the display, XInput2 or the
    // selection is not available. Events that arrive until the start are dropped.
    bool open(const std::string& displayName = {});
    // Starts the thread on the opened connection, opening it first when open()
    // was not called. False when that opening fails.
    bool start(Handler handler, const std::string& displayName = {});
    // Ends the thread and closes the connection; no callback runs after it returns.
    void stop();

    bool isRunning() const { return thread_.joinable(); }

private:
    void run();

    XDisplay display_;
    int xiOpcode_ = 0;
    UniqueFd wake_;  // an eventfd that ends the thread's wait
    Handler handler_;
    std::thread thread_;
};
