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

// Its coefficients x 65536: each of Y, U and V as weights of R, G and B (Y also
// gets 16 and U, V 128 added), for code that must give the same colours.
namespace bt709_limited {
inline constexpr int kYr = 11966, kYg = 40254, kYb = 4064;
inline constexpr int kUr = -6596, kUg = -22189, kUb = 28785;
inline constexpr int kVr = 28785, kVg = -26145, kVb = -2640;

// Y, U and V of the colour (r, g, b) summed over 2^n pixels (n = 0: one pixel),
// rounded to the mean, without the 16 and 128 added.
inline constexpr int lumaPart(int r, int g, int b, int n = 0) {
    return (kYr * r + kYg * g + kYb * b + (1 << (15 + n))) >> (16 + n);
}
inline constexpr int uPart(int r, int g, int b, int n = 0) {
    return (kUr * r + kUg * g + kUb * b + (1 << (15 + n))) >> (16 + n);
}
inline constexpr int vPart(int r, int g, int b, int n = 0) {
    return (kVr * r + kVg * g + kVb * b + (1 << (15 + n))) >> (16 + n);
}
}  // namespace bt709_limited

// `dst` is a yuv420p frame of width x height with its planes allocated.
void bgraToYuv420p(const uint8_t* src, int srcStride, int width, int height, AVFrame& dst);
