// HelperOutputReader: reads the keystroke helper's standard output on the main
// thread as whole lines. It owns the pipe's read end; at end of file it stops
// watching and closes it. Lines are handed to the owner's callback, which may
// destroy the reader.
#pragma once

#include "platform/process/unique_fd.h"
#include "recording/keystroke_line.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string_view>

class QSocketNotifier;

class HelperOutputReader : public QObject {
    Q_OBJECT
public:
    using LineHandler = std::function<void(std::string_view line)>;

    HelperOutputReader(UniqueFd readEnd, LineHandler onLine, QObject* parent = nullptr);
    ~HelperOutputReader() override;

    // Whether the pipe is still watched (false after end of file or a read error).
    bool isWatching() const { return fd_.isValid(); }

private:
    void readAvailable();
    void finish();

    UniqueFd fd_;
    LineHandler onLine_;
    LineBuffer buffer_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::shared_ptr<bool> isAlive_ = std::make_shared<bool>(true);
};
