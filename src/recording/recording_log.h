// The log category of the recording road, "ostraval.recording": warnings and errors go to stderr unless
// QT_LOGGING_RULES turns them off; each line says what was being done.
#pragma once

#include <QLoggingCategory>

#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcRecording)

// Logs a warning of the recording road: what was being done ("Recording failed: ")
// followed by what went wrong.
void logRecordingWarning(const std::string& doing, const std::string& message);
