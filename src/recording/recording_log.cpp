/*
 * Defines the recording log category and a warning helper that writes both texts as one line.
 */
#include "recording/recording_log.h"

Q_LOGGING_CATEGORY(lcRecording, "ostraval.recording")

void logRecordingWarning(const std::string& doing, const std::string& message) {
    qCWarning(lcRecording, "%s%s", doing.c_str(), message.c_str());
}
