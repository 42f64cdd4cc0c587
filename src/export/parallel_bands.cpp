#include "export/parallel_bands.h"

#include <algorithm>
#include <latch>

#include <QThread>
#include <QThreadPool>

namespace {

QThreadPool& bandPool() {
    // A pool of its own: the export itself may run on Qt's global pool, and a band
    // must never wait behind the task that is waiting for it.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        pool.setExpiryTimeout(-1);
        return true;
    }();
    (void)configured;
    return pool;
}

}  // namespace

int bandThreadCount() { return bandPool().maxThreadCount() + 1; }

void runInBands(int count, const std::function<void(int, int)>& work, int minRows) {
    if (count <= 0) return;
    minRows = std::max(1, minRows);
    const int bands = std::clamp(count / minRows, 1, bandThreadCount());
    if (bands == 1) {
        work(0, count);
        return;
    }
    std::latch done(bands - 1);
    auto bandStart = [&](int i) { return static_cast<int>(static_cast<long long>(count) * i / bands); };
    for (int i = 1; i < bands; ++i) {
        const int begin = bandStart(i);
        const int end = bandStart(i + 1);
        bandPool().start([&work, &done, begin, end] {
            work(begin, end);
            done.count_down();
        });
    }
    work(0, bandStart(1));
    done.wait();
}
