#include "export/parallel_bands.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <QThreadPool>

#include "platform/usable_cpu_count.h"

namespace {

// Below this much work a chunk costs more to hand over than to do.
constexpr double kMinChunkWork = 256 * 1024;
// Chunks per thread: small enough that a late thread leaves little to wait for.
constexpr int kChunksPerThread = 2;

QThreadPool& bandPool() {
    // A pool of its own: never Qt's global pool, whose threads Qt's raster engine
    // borrows for the main thread's paints, and never the worker pool, where a
    // chunk could wait behind the task that is waiting for it.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(std::max(1, usableCpuCount() - 1));
        pool.setExpiryTimeout(-1);
        return true;
    }();
    (void)configured;
    return pool;
}

// Shared with the pool's tasks, which may start after the call has returned: they
// then find no chunk left and touch nothing but this.
struct Chunks {
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    int chunks = 0;
    int count = 0;
    const std::function<void(int, int)>* work = nullptr;

    int start(int i) const { return static_cast<int>(static_cast<long long>(count) * i / chunks); }
    void run() {
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= chunks) return;
            (*work)(start(i), start(i + 1));
            if (done.fetch_add(1) + 1 == chunks) done.notify_all();
        }
    }
};

thread_local bool bandsInline = false;

}  // namespace

BandsInline::BandsInline() : previous_(bandsInline) { bandsInline = true; }
BandsInline::~BandsInline() { bandsInline = previous_; }

int bandThreadCount() { return bandPool().maxThreadCount() + 1; }

void runInBands(int count, const std::function<void(int, int)>& work, double workPerRow) {
    if (count <= 0) return;
    const int threads = bandThreadCount();
    const double total = static_cast<double>(count) * std::max(workPerRow, 1.0);
    const int chunks = static_cast<int>(
        std::clamp(total / kMinChunkWork, 1.0, static_cast<double>(std::min(count, threads * kChunksPerThread))));
    if (chunks == 1 || threads == 1) {
        work(0, count);
        return;
    }
    if (bandsInline) {
        Chunks inlineChunks;
        inlineChunks.chunks = chunks;
        inlineChunks.count = count;
        inlineChunks.work = &work;
        inlineChunks.run();
        return;
    }
    auto state = std::make_shared<Chunks>();
    state->chunks = chunks;
    state->count = count;
    state->work = &work;
    const int helpers = std::min(threads - 1, chunks - 1);
    for (int i = 0; i < helpers; ++i) {
        bandPool().start([state] { state->run(); });
    }
    state->run();
    for (int done = state->done.load(); done < chunks; done = state->done.load()) state->done.wait(done);
}
