// The log category of media reading, decoding and playback, "ostraval.media": warnings and errors go to stderr unless
// QT_LOGGING_RULES turns them off; each line says what was being done.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

// Sets FFmpeg's libraries to print warnings and errors only: at their default
// level they also print information lines on standard error, such as libx264's
// settings at every encoder open. Their level is the whole process's; a lower one
// set before (errors only) is kept. Safe to call from any thread, any number of times.
void limitMediaLibraryLogging();
