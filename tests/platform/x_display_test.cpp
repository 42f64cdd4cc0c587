#include "platform/x11/x_display.h"

#include <gtest/gtest.h>

// Xlib after gtest: its Bool/None macros clash with gtest names.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

TEST(XDisplay, UnknownDisplayStaysClosed) {
    XDisplay display(":4711");
    EXPECT_FALSE(display.isOpen());
    EXPECT_EQ(display.get(), nullptr);
}

TEST(XDisplay, OpensFromEnvironmentCloseOnExecAndMoves) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-display)";
    XDisplay display{std::string()};
    ASSERT_TRUE(display.isOpen());
    const int flags = fcntl(ConnectionNumber(display.get()), F_GETFD);
    EXPECT_TRUE(flags & FD_CLOEXEC);

    Display* raw = display.get();
    XDisplay moved(std::move(display));
    EXPECT_EQ(moved.get(), raw);
    EXPECT_FALSE(display.isOpen());

    XDisplay assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.get(), raw);
    EXPECT_GT(XDefaultScreen(assigned.get()) + 1, 0);  // still usable
    assigned.close();
    EXPECT_FALSE(assigned.isOpen());
}

// The recording screen grabs a thumbnail of every window at once, each grab on
// its own connection with MIT-SHM, beside the capture's, the pointer's and the
// input monitor's connections. libXext's process-wide Generic Event record, set up
// by those extensions and freed by the last connection's close, must survive
// connections opened, queried and closed on several threads at once: when it
// does not, a close writes into freed memory and the process aborts or crashes.
TEST(XDisplay, ConnectionsOpenedQueriedAndClosedOnManyThreadsAtOnce) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-test-display)";
    constexpr int threadCount = 6;
    constexpr int rounds = 150;
    std::atomic<int> opened{0};
    std::atomic<int> shmAnswered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                XDisplay display{std::string()};
                if (!display) continue;
                opened.fetch_add(1);
                // The extensions the program's connections set up.
                switch ((t + i) % 5) {
                case 0:
                    if (XShmQueryExtension(display.get())) shmAnswered.fetch_add(1);
                    break;
                case 1: {
                    int count = 0;
                    XRRMonitorInfo* monitors =
                        XRRGetMonitors(display.get(), DefaultRootWindow(display.get()), True, &count);
                    if (monitors) XRRFreeMonitors(monitors);
                    break;
                }
                case 2: {
                    int major = 2;
                    int minor = 2;
                    XIQueryVersion(display.get(), &major, &minor);
                    break;
                }
                case 3: {
                    int major = 0;
                    int minor = 0;
                    XFixesQueryVersion(display.get(), &major, &minor);
                    break;
                }
                default: {
                    int major = 0;
                    int minor = 0;
                    XCompositeQueryVersion(display.get(), &major, &minor);
                    break;
                }
                }
                display.close();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Opens can fail when the server is slow to accept; most must get through.
    EXPECT_GT(opened.load(), threadCount * rounds / 2);
    EXPECT_GT(shmAnswered.load(), 0);
    // The process is still whole: one more connection works end to end.
    XDisplay last{std::string()};
    ASSERT_TRUE(last.isOpen());
    EXPECT_TRUE(XShmQueryExtension(last.get()));
}
