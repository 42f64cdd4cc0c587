#include "platform/x11_input/raw_pointer_monitor.h"

#include "platform/host_clock.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>

RawPointerMonitor::~RawPointerMonitor() { stop(); }

bool RawPointerMonitor::open(const std::string& displayName) {
    if (display_) return true;
    XDisplay display(displayName);
    if (!display) return false;
    int event = 0, error = 0, opcode = 0;
    if (!XQueryExtension(display.get(), "XInputExtension", &opcode, &event, &error)) return false;
    // The version is announced per connection, so other XInput users of the process
    // keep theirs. From 2.1 on the server sends raw events whatever grab is active:
    // under 2.0 none came while a grab was active, not even the release of a press
    // that started the implicit grab of a window which selects button presses (the
    // usual click on an application). 2.2 is what the server is asked for; it answers
    // with its own version when that is lower, and raw touch events, new in 2.2, come
    // only to clients that select them.
    int major = 2, minor = 2;
    if (XIQueryVersion(display.get(), &major, &minor) != Success) return false;

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    if (XISelectEvents(display.get(), DefaultRootWindow(display.get()), &mask, 1) != Success) return false;
    XSync(display.get(), False);

    UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.isValid()) return false;

    display_ = std::move(display);
    wake_ = std::move(wake);
    xiOpcode_ = opcode;
    return true;
}

bool RawPointerMonitor::start(Handler handler, const std::string& displayName) {
    if (isRunning()) return true;
    if (!open(displayName)) return false;
    // Presses and releases from before the start are not reported.
    while (XPending(display_.get()) > 0) {
        XEvent event;
        XNextEvent(display_.get(), &event);
    }
    handler_ = std::move(handler);
    thread_ = std::thread([this] { run(); });
    return true;
}

void RawPointerMonitor::stop() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        // The eventfd cannot overflow with one write; the thread wakes on it.
        (void)!write(wake_.get(), &one, sizeof one);
        thread_.join();
    }
    display_.close();
    wake_.reset();
    handler_ = nullptr;
}

void RawPointerMonitor::run() {
    Display* display = display_.get();
    const Window root = DefaultRootWindow(display);
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != GenericEvent || event.xcookie.extension != xiOpcode_) continue;
            if (!XGetEventData(display, &event.xcookie)) continue;
            const int type = event.xcookie.evtype;
            if (type == XI_RawButtonPress || type == XI_RawButtonRelease) {
                const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
                RawButtonEvent button;
                button.button = raw->detail;
                button.isPress = type == XI_RawButtonPress;
                button.hostTime = hostTimeSeconds();
                button.serverTime = raw->time;
                Window rootReturn = 0, child = 0;
                int rootX = 0, rootY = 0, winX = 0, winY = 0;
                unsigned int state = 0;
                if (XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &state)) {
                    button.x = rootX;
                    button.y = rootY;
                    handler_(button);
                }
            }
            XFreeEventData(display, &event.xcookie);
        }
        fds[0].revents = fds[1].revents = 0;
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) return;
        if (fds[0].revents & (POLLERR | POLLHUP)) return;  // the server went away
    }
}
