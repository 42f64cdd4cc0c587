#include "recording/recording_log.h"

Q_LOGGING_CATEGORY(lcRecording, "ostraval.recording")
