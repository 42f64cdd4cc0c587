#include "platform/worker_pool.h"

#include <algorithm>

#include <QThreadPool>

#include "platform/usable_cpu_count.h"

namespace {

// Tasks that wait on something else may all be running at once on one CPU.
constexpr int kLeastThreads = 4;

class WorkerPool : public QThreadPool {
public:
    WorkerPool() {
        setObjectName(QStringLiteral("ostraval-workers"));
        setMaxThreadCount(std::max(kLeastThreads, usableCpuCount()));
    }
};

Q_GLOBAL_STATIC(WorkerPool, sharedWorkerPool)

}  // namespace

QThreadPool& workerPool() { return *sharedWorkerPool(); }
