#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

#include "platform/worker_thread.h"

// A loop that takes numbers handed to it one at a time and keeps them in order.
struct NumberTaker {
    WorkerThread worker;
    std::deque<int> waiting;  // under the worker's lock
    std::vector<int> taken;   // the loop's; read once it is joined

    std::optional<int> takeOne() {
        if (waiting.empty()) return std::nullopt;
        const int number = waiting.front();
        waiting.pop_front();
        return number;
    }
    void startTaking() {
        worker.start("test-taker", [this] {
            while (std::optional<int> number = worker.waitForWork([this] { return takeOne(); })) {
                taken.push_back(*number);
            }
        });
    }
    void give(int number) {
        worker.change([&] { waiting.push_back(number); });
    }
    void waitUntilAllTaken() {
        while (!worker.read([this] { return waiting.empty(); })) std::this_thread::yield();
    }
};

TEST(WorkerThread, LoopTakesEveryStepInOrderEndsOnStopAndStartsAgain) {
    NumberTaker taker;
    for (int run = 0; run < 2; ++run) {
        taker.startTaking();
        for (int i = 0; i < 200; ++i) taker.give(run * 200 + i);
        taker.waitUntilAllTaken();
        taker.worker.stop();
        EXPECT_FALSE(taker.worker.isRunning());
    }
    ASSERT_EQ(taker.taken.size(), 400u);
    for (int i = 0; i < 400; ++i) EXPECT_EQ(taker.taken[i], i);
}

TEST(WorkerThread, StopWakesEveryKindOfWait) {
    enum class Wait { untimed, timed, paused };
    for (const Wait wait : {Wait::untimed, Wait::timed, Wait::paused}) {
        SCOPED_TRACE(int(wait));
        NumberTaker taker;
        std::atomic<bool> waiting{false};
        bool answer = true;  // what the wait gave: a step, or its deadline reached
        taker.worker.start("test-waiter", [&] {
            waiting = true;
            const auto take = [&] { return taker.takeOne(); };
            const auto hour = std::chrono::hours(1);
            if (wait == Wait::untimed) answer = taker.worker.waitForWork(take).has_value();
            if (wait == Wait::timed) answer = taker.worker.waitForWork(take, hour).has_value();
            if (wait == Wait::paused) answer = taker.worker.pauseUntil(WorkerThread::Clock::now() + hour);
        });
        while (!waiting) std::this_thread::yield();
        // The loop waits an hour unless the stop reaches it.
        taker.worker.stop();
        EXPECT_FALSE(answer);
    }
}

TEST(WorkerThread, BoundedWaitGivesNoStepWhenNothingCame) {
    NumberTaker taker;
    std::optional<int> step = 7;
    std::atomic<bool> returned{false};
    taker.worker.start("test-bounded", [&] {
        step = taker.worker.waitForWork([&] { return taker.takeOne(); }, std::chrono::milliseconds(5));
        returned = true;
    });
    // The wait returns on its own after its bound, with no stop asked.
    while (!returned) std::this_thread::yield();
    EXPECT_FALSE(taker.worker.stopRequested());
    taker.worker.stop();
    EXPECT_FALSE(step.has_value());
}
