#include "platform/usable_cpu_count.h"

#include <sched.h>

#include <gtest/gtest.h>

TEST(UsableCpuCount, FollowsTheAffinityMaskNotTheMachine) {
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(usableCpuCount(), CPU_COUNT(&original));

    // Confined to the first CPU it may use, as a cpuset cgroup or taskset would.
    int first = 0;
    while (!CPU_ISSET(first, &original)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int confined = usableCpuCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(confined, 1);
}
