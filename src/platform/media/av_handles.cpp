/*
 * Turns a libav error code into a message, with the bare number used when libav has no text for
 * it.
 */
#include "platform/media/av_handles.h"

extern "C" {
#include <libavutil/error.h>
}

std::string avErrorText(const std::string& doing, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) {
        return doing + ": error " + std::to_string(code);
    }
    return doing + ": " + text;
}
