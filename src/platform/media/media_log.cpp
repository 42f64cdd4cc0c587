#include "platform/media/media_log.h"

Q_LOGGING_CATEGORY(lcMedia, "ostraval.media")
