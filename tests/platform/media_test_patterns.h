// Frames that carry their own number, for tests that must know which source
// frame ended up where after encoding, decoding and scaling: the top quarter
// is a row of 12 black or white blocks, the bits of the number, most
// significant first; the rest is mid grey.
#pragma once

#include <cstdint>
#include <vector>

namespace media_test {

constexpr int kPatternBits = 12;

inline void paintIndexPattern(uint8_t* bgra, int stride, int width, int height, int index) {
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bgra + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            uint8_t v = 128;
            if (y < height / 4) {
                const int bit = x * kPatternBits / width;
                v = (index >> (kPatternBits - 1 - bit)) & 1 ? 235 : 16;
            }
            row[x * 4 + 0] = v;
            row[x * 4 + 1] = v;
            row[x * 4 + 2] = v;
            row[x * 4 + 3] = 255;
        }
    }
}

inline std::vector<uint8_t> indexPatternFrame(int width, int height, int index) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    paintIndexPattern(pixels.data(), width * 4, width, height, index);
    return pixels;
}

// Reads the number back from BGRA pixels of the same layout, sampling the middle
// of each block within the area (x0, y0, w, h) of the picture. -1 when a block
// is neither clearly black nor clearly white.
inline int readIndexPattern(const uint8_t* bgra, int stride, int x0, int y0, int w, int h) {
    int index = 0;
    const int y = y0 + h / 8;
    for (int bit = 0; bit < kPatternBits; ++bit) {
        const int x = x0 + (2 * bit + 1) * w / (2 * kPatternBits);
        const uint8_t g = bgra[static_cast<ptrdiff_t>(y) * stride + x * 4 + 1];
        if (g > 90 && g < 160) {
            return -1;
        }
        index = (index << 1) | (g >= 160 ? 1 : 0);
    }
    return index;
}

}  // namespace media_test
