// WorkerThread: the thread of a class that runs a loop of its own (a decoder, a
// sound writer, a poller), with the lock, the wake-up and the stop such a loop
// needs. The owner keeps the state it shares with its loop as its own members and
// touches it only inside change() and read(); the loop waits for its next step with
// waitForWork() or pauseUntil(). Owned by that class; stop() or the destructor
// joins the thread.
//   worker_.start("video-decode", [this] { run(); });
//   void run() { while (auto step = worker_.waitForWork([this] { return takeStep(); })) { ... } }
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

class WorkerThread {
public:
    using Clock = std::chrono::steady_clock;

    WorkerThread() = default;
    ~WorkerThread();  // stops and joins
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts `loop` on a thread named `name` (its last 15 characters). The loop
    // runs until it returns; it returns once stopRequested() says so.
    void start(const std::string& name, std::function<void()> loop);
    // Asks the loop to stop, wakes it and joins it; nothing when not running.
    void stop();
    bool isRunning() const { return thread_.joinable(); }
    bool stopRequested() const { return stopping_.load(); }

    // Any thread: runs `change` on the shared state under the lock, then wakes the
    // loop. Returns what `change` returns.
    template <typename Change>
    auto change(Change&& change) {
        if constexpr (std::is_void_v<std::invoke_result_t<Change&>>) {
            {
                std::lock_guard lock(mutex_);
                change();
            }
            wake_.notify_all();
        } else {
            auto result = [&] {
                std::lock_guard lock(mutex_);
                return change();
            }();
            wake_.notify_all();
            return result;
        }
    }
    // Any thread: runs `read` on the shared state under the lock.
    template <typename Read>
    auto read(Read&& read) const {
        std::lock_guard lock(mutex_);
        return read();
    }

    // The loop: waits until `take`, called under the lock whenever the loop is
    // woken, gives a step (anything that tests true, such as a filled optional)
    // and returns it; an empty step once a stop is asked.
    template <typename Take>
    auto waitForWork(Take&& take) -> std::invoke_result_t<Take&> {
        std::unique_lock lock(mutex_);
        std::invoke_result_t<Take&> step{};
        wake_.wait(lock, [&] { return stopping_.load() || (step = take()); });
        return stopping_.load() ? std::invoke_result_t<Take&>{} : std::move(step);
    }
    // The same, waiting at most `most`: an empty step when nothing came by then.
    template <typename Take>
    auto waitForWork(Take&& take, Clock::duration most) -> std::invoke_result_t<Take&> {
        std::unique_lock lock(mutex_);
        std::invoke_result_t<Take&> step{};
        wake_.wait_for(lock, most, [&] { return stopping_.load() || (step = take()); });
        return stopping_.load() ? std::invoke_result_t<Take&>{} : std::move(step);
    }
    // The loop: waits until `deadline`; false when a stop was asked first.
    bool pauseUntil(Clock::time_point deadline);

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};  // set under the lock, so a waiting loop cannot miss it
    std::thread thread_;
};
