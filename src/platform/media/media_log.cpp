/*
 * Defines the media log category and lowers FFmpeg's process-wide log level to warnings, once per
 * process.
 */
#include "platform/media/media_log.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

Q_LOGGING_CATEGORY(lcMedia, "ostraval.media")

void limitMediaLibraryLogging() {
    static std::once_flag limited;
    std::call_once(limited, [] {
        if (av_log_get_level() > AV_LOG_WARNING) {
            av_log_set_level(AV_LOG_WARNING);
        }
    });
}
