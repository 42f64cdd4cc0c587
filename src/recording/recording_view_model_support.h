// The hand-back of pool work to the main thread that the recording controller's
// files share. Internal to RecordingController.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <utility>

// Runs `then` on the main thread once `future` has finished, unless `context`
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
