/*
 * Checks that a serial queue runs its tasks in the order given, reports itself current inside a
 * sync task, and finishes waiting tasks when destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/serial_queue.h"

TEST(SerialQueue, RunsTasksInOrderAndDrainsOnDestruction) {
    std::vector<int> seen;
    {
        SerialQueue queue("com.zumi.test");
        for (int i = 0; i < 100; ++i) queue.async([&seen, i] { seen.push_back(i); });
        bool onQueue = false;
        queue.sync([&] { onQueue = queue.isCurrent(); });
        EXPECT_TRUE(onQueue);
        for (int i = 100; i < 200; ++i) queue.async([&seen, i] { seen.push_back(i); });
    }
    // Nothing waits for the second hundred tasks, so only the queue's destruction at the closing
    // brace can have run them.
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
}
