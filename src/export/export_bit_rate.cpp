/*
 * Picks the video bit rate from the frame's pixel count, in three steps.
 */
#include "export/export_bit_rate.h"

int64_t exportBitRate(double width, double height) {
    const double pixels = height * width;
    if (pixels < 3'686'400) {
        return 10'000'000;
    }
    if (pixels < 8'294'400) {
        return 20'000'000;
    }
    return 40'000'000;
}
