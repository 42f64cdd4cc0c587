// Small helpers the recording controller's files share: the recording road's
// printed failure lines. Internal to RecordingViewModel.
#pragma once

#include <string>

#include "recording/recording_log.h"

inline void printLine(const std::string& prefix, const std::string& message) {
    qCWarning(lcRecording, "%s%s", prefix.c_str(), message.c_str());
}
