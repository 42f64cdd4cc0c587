// The shell's window control around a recording: the window it minimises is the
// one it brings back, and a restore with nothing minimised leaves the window up.
#include <gtest/gtest.h>

#include <QWidget>

#include "app/shell/window_control.h"
#include "shell_test_support.h"

TEST(WindowControl, MinimisesTheShownWindowAndRestoresIt) {
    qtTestApp();
    QWidget dialogLike(nullptr, Qt::Tool);  // not a main window: never chosen
    dialogLike.show();
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));

    WindowControl::minimizeWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isMinimized(); }));
    EXPECT_FALSE(dialogLike.isMinimized());

    WindowControl::restoreWindow();
    ASSERT_TRUE(waitUntil([&] { return !window.isMinimized(); }));
    EXPECT_TRUE(window.isVisible());

    WindowControl::restoreWindow();  // nothing minimised: the window stays as it is
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}
