/*
 * Reads the keystroke helper's pipe without blocking, driven by a socket notifier. The constructor
 * makes the descriptor non-blocking and starts watching it. readAvailable drains the pipe, splits
 * the bytes into lines through the LineBuffer and hands each non-empty line to the callback.
 * finish stops watching and closes the pipe. The shared isAlive_ flag lets the read loop notice
 * when a callback has destroyed the reader.
 */
#include "recording/helper_output_reader.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

HelperOutputReader::HelperOutputReader(UniqueFd readEnd, LineHandler onLine, QObject* parent)
    : QObject(parent), fd_(std::move(readEnd)), onLine_(std::move(onLine)) {
    if (!fd_.isValid()) return;
    const int flags = fcntl(fd_.get(), F_GETFL);
    // If the flags cannot be set, the descriptor is closed and no notifier is made, so isWatching
    // is false from the start.
    if (flags < 0 || fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
        fd_.reset();
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &HelperOutputReader::readAvailable);
}

HelperOutputReader::~HelperOutputReader() {
    *isAlive_ = false;
    finish();
}

void HelperOutputReader::finish() {
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_.reset();
    }
    fd_.reset();
}

void HelperOutputReader::readAvailable() {
    std::vector<std::string> lines;
    bool ended = false;
    char chunk[4096];
    // All reads finish before any callback runs, so a callback that destroys the reader cannot cut
    // a read short.
    for (;;) {
        const ssize_t got = read(fd_.get(), chunk, sizeof chunk);
        if (got > 0) {
            for (std::string& line : buffer_.append({chunk, static_cast<std::size_t>(got)}))
                lines.push_back(std::move(line));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        ended = true;  // end of file, or a read error that will not go away
        break;
    }
    if (ended) finish();  // no busy loop on a pipe whose writer is gone
    // Copied so the flag outlives the reader; after a callback deletes it, the loop returns
    // without touching freed members.
    const std::shared_ptr<bool> alive = isAlive_;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        onLine_(line);
        if (!*alive) return;
    }
}
