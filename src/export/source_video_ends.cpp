#include "export/source_video_ends.h"

#include <limits>

double cameraShownUntil(const ReadableVideoEnd& cameraEnd, double cameraStartDelay, double screenDuration) {
    // A camera stops with the screen, within a frame or two.
    constexpr double kShortOfScreenSeconds = 0.5;
    const double end = cameraEnd.seconds + cameraStartDelay;
    if (cameraEnd.stop != ReadableVideoEnd::Stop::none || end < screenDuration - kShortOfScreenSeconds) {
        return end;
    }
    return std::numeric_limits<double>::infinity();
}
