// Hands the answer of work done off the main thread back to the thread of a
// QObject: whenFinished() runs a continuation once a future has finished;
// runInBackground() runs work on our worker pool (platform/worker_pool.h) and
// hands its answer over. The continuation goes through a watcher that the context
// owns, so a context destroyed mid-work takes it along (a continuation bound to
// the context with QFuture::then could still post to a context being destroyed).
// The continuation must not destroy its context. Its users link Qt Concurrent.
#pragma once

#include <type_traits>
#include <utility>

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/worker_pool.h"

// Runs `then()` on the thread of `context` once `future` has finished (with its
// result, or without one when the work threw or was cancelled), unless `context`
// is gone by then.
template <typename T, typename Then>
void whenFinished(QObject* context, const QFuture<T>& future, Then then) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then = std::move(then)]() mutable {
        watcher->deleteLater();
        then();
    });
    watcher->setFuture(future);
}

// Runs `work` on the worker pool and `done(answer)` on the thread of `context`;
// nothing when `context` is gone by then or the work gave no answer.
template <typename Work, typename Done>
void runInBackground(QObject* context, Work work, Done done) {
    const QFuture<std::invoke_result_t<Work>> answer = QtConcurrent::run(&workerPool(), std::move(work));
    whenFinished(context, answer, [answer, done = std::move(done)]() mutable {
        if (answer.resultCount() > 0) done(answer.result());
    });
}
