// XErrorTrap: makes X protocol errors on one capture connection recoverable. Xlib
// has a single process-wide error handler whose default ends the process; while a
// trap exists, errors on its connection are recorded here instead, and errors on
// every other connection go to the handler that was installed before.
#pragma once

typedef struct _XDisplay Display;

class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();

    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far, then returns
    // the first error code recorded since the previous call (0 when none).
    int syncAndTakeError();

private:
    Display* display_;
};
