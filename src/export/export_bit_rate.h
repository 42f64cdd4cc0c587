// The export's video bit rate, chosen from the output's size.
#pragma once

#include <cstdint>

// The video bit rate for an output of width x height pixels: 10, 20 or 40 Mbit/s
// below 2560x1440, below 3840x2160, and from there on.
int64_t exportBitRate(double width, double height);
