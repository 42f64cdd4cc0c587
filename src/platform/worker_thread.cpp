/*
 * Runs a named loop thread; stop raises stopping_ under the mutex and wakes every waiter, so a
 * loop blocked in waitForWork or pauseUntil returns.
 */
#include "platform/worker_thread.h"

#include <pthread.h>

WorkerThread::~WorkerThread() { stop(); }

void WorkerThread::start(const std::string& name, std::function<void()> loop) {
    // Assigning to a still-joinable std::thread ends the process, so any earlier loop is stopped
    // and joined first.
    stop();
    stopping_ = false;
    // Thread names are limited to 15 characters; keep the distinctive end.
    const std::string shortName = name.size() > 15 ? name.substr(name.size() - 15) : name;
    thread_ = std::thread([shortName, loop = std::move(loop)] {
        pthread_setname_np(pthread_self(), shortName.c_str());
        loop();
    });
}

void WorkerThread::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool WorkerThread::pauseUntil(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // wait_until returns the predicate's value, true on a stop, so the negation is true only when
    // the deadline passed first.
    return !wake_.wait_until(lock, deadline, [this] { return stopping_.load(); });
}
