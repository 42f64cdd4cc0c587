// The host clock of the capture services: seconds on the monotonic clock. Screen
// frames, microphone buffers and camera frames are stamped with it, so their times
// compare directly (the camera's start delay is a difference of two of them).
#pragma once

#include <time.h>

inline double hostTimeSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
