// Work run on our worker pool (platform/worker_pool.h) whose answer is handed to `done` on the thread of
// `context`, or dropped with `context`. The answer goes through a watcher that
// `context` owns, so a context destroyed mid-work takes the answer along; a
// continuation bound to the context (QFuture::then) can still post its answer to
// a context that is being destroyed. `done` must not destroy `context`.
#pragma once

#include <type_traits>
#include <utility>

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/worker_pool.h"

template <typename Work, typename Done>
void runInBackground(QObject* context, Work work, Done done) {
    using Answer = std::invoke_result_t<Work>;
    auto* watcher = new QFutureWatcher<Answer>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        if (watcher->future().resultCount() > 0) done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&workerPool(), std::move(work)));
}
