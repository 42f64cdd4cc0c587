// Small helpers the recording controller's files share: the hand-back of pool
// work to the main thread and the recording road's printed failure lines.
// Internal to RecordingViewModel.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <string>
#include <utility>

#include "recording/recording_log.h"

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

inline void printLine(const std::string& prefix, const std::string& message) {
    qCWarning(lcRecording, "%s%s", prefix.c_str(), message.c_str());
}
