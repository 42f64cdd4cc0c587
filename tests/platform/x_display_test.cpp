#include "platform/x11/x_display.h"

#include <gtest/gtest.h>

// Xlib after gtest: its Bool/None macros clash with gtest names.
#include <X11/Xlib.h>
#include <fcntl.h>

#include <cstdlib>
#include <utility>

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
