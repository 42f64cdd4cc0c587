// The export's and the capture's hot colour conversion: BGRA to yuv420p at the
// same size, BT.709 limited range, chroma averaged over each 2x2 block, alpha
// ignored. SSE2 everywhere on x86-64, AVX2 where the processor has it (chosen at
// run time), the same bytes on every path. Several times faster than swscale's
// generic path for this pair.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

// `dst` is a yuv420p frame of width x height with its planes allocated.
void bgraToYuv420p(const uint8_t* src, int srcStride, int width, int height, AVFrame& dst);
