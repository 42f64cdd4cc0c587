// A load generator: threads that keep CPUs busy with plain arithmetic until the
// load is dropped, as other programs on a busy machine would. Their CPU time is
// counted apart, so a measurement of the process can leave it out. For the tests
// that run beside a busy machine's load, and the benches (which include it from here).
#pragma once

#include <time.h>

#include <atomic>
#include <thread>
#include <vector>

class CpuLoad {
public:
    explicit CpuLoad(int threads) : cpuNanoseconds_(static_cast<size_t>(threads)) {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this, i](std::stop_token stop) {
                volatile double x = 1;
                while (!stop.stop_requested()) {
                    for (int k = 0; k < 100'000; ++k) x = x * 1.0000001 + 1e-9;
                    timespec used{};
                    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
                    cpuNanoseconds_[static_cast<size_t>(i)].store(int64_t(used.tv_sec) * 1'000'000'000 + used.tv_nsec);
                }
            });
        }
    }
    ~CpuLoad() { stop(); }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

    // Ends the load and waits for its threads.
    void stop() {
        for (auto& thread : threads_) thread.request_stop();
        threads_.clear();  // joins
    }
    int threadCount() const { return int(cpuNanoseconds_.size()); }
    // CPU seconds the load's threads used so far (to within a few milliseconds).
    double cpuSeconds() const {
        int64_t total = 0;
        for (const auto& used : cpuNanoseconds_) total += used.load();
        return double(total) * 1e-9;
    }

private:
    std::vector<std::atomic<int64_t>> cpuNanoseconds_;
    std::vector<std::jthread> threads_;
};
