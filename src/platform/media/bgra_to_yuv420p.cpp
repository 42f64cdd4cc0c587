#include "platform/media/bgra_to_yuv420p.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define OSTRAVAL_HAS_AVX2_PATH 1
#endif

namespace {

// BGRA → yuv420p, same size, BT.709 limited range, chroma averaged over each 2x2
// block. Several times faster than swscale's generic path for this pair, which
// matters: every exported frame goes through it. Alpha is ignored (output is opaque).
// Two rows at a time, eight pixels at a time with SSE2 (every x86-64 has it), each
// pixel read once for its luma and its block's chroma; the integer arithmetic is
// the same as the scalar code's, so both give the same bytes.

using namespace bt709_limited;

inline uint8_t lumaOf(uint32_t p) {  // B G R A in memory
    const int b = p & 255, g = (p >> 8) & 255, r = (p >> 16) & 255;
    return static_cast<uint8_t>(16 + lumaPart(r, g, b));
}

// Luma of pixels [from, width) of a row.
void lumaTail(const uint32_t* row, uint8_t* out, int from, int width) {
    for (int x = from; x < width; ++x) out[x] = lumaOf(row[x]);
}

// Chroma of blocks [from, (width + 1) / 2) of a row pair (row1 may be row0).
void chromaTail(const uint32_t* row0, const uint32_t* row1, uint8_t* outU, uint8_t* outV, int from, int width) {
    const int chromaWidth = (width + 1) / 2;
    for (int cx = from; cx < chromaWidth; ++cx) {
        const int x0 = 2 * cx;
        const int x1 = x0 + 1 < width ? x0 + 1 : x0;
        const uint32_t p0 = row0[x0], p1 = row0[x1], p2 = row1[x0], p3 = row1[x1];
        const int b = int(p0 & 255) + int(p1 & 255) + int(p2 & 255) + int(p3 & 255);
        const int g = int((p0 >> 8) & 255) + int((p1 >> 8) & 255) + int((p2 >> 8) & 255) + int((p3 >> 8) & 255);
        const int r = int((p0 >> 16) & 255) + int((p1 >> 16) & 255) + int((p2 >> 16) & 255) + int((p3 >> 16) & 255);
        outU[cx] = static_cast<uint8_t>(128 + uPart(r, g, b, 2));  // sums of four
        outV[cx] = static_cast<uint8_t>(128 + vPart(r, g, b, 2));
    }
}

#if defined(__SSE2__)
// Adds the two 32-bit halves of each pixel's pair of _mm_madd_epi16 results:
// a holds pixels 0 and 1, b pixels 2 and 3; the result, pixels 0..3.
inline __m128i addPairs(__m128i a, __m128i b) {
    const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_add_epi32(even, odd);
}

// Luma of four pixels, as 32-bit lanes. The green weight does not fit 16 bits:
// it is split into (kYg - 65536) in the multiply-add and g << 16 added after.
inline __m128i luma4(__m128i px) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_setr_epi16(kYb, kYg - 65536, kYr, 0, kYb, kYg - 65536, kYr, 0);
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(px, zero), weights);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(px, zero), weights);
    const __m128i greenHigh = _mm_slli_epi32(_mm_and_si128(px, _mm_set1_epi32(0x0000ff00)), 8);
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(addPairs(lo, hi), greenHigh), _mm_set1_epi32(32768));
    return _mm_add_epi32(_mm_srli_epi32(sum, 16), _mm_set1_epi32(16));
}

// Luma of eight pixels, stored as eight bytes.
inline void luma8(const uint32_t* row, uint8_t* out) {
    const __m128i a = luma4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
    const __m128i b = luma4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4)));
    const __m128i words = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

// One chroma plane of four 2x2 blocks from their B G R A sums (two blocks per
// register, 16-bit), as 32-bit lanes.
inline __m128i chroma4(__m128i sums01, __m128i sums23, __m128i weights) {
    const __m128i sum = _mm_add_epi32(addPairs(_mm_madd_epi16(sums01, weights), _mm_madd_epi16(sums23, weights)),
                                      _mm_set1_epi32(1 << 17));
    return _mm_add_epi32(_mm_srai_epi32(sum, 18), _mm_set1_epi32(128));
}
#endif

#if defined(OSTRAVAL_HAS_AVX2_PATH)
// The SSE2 steps above on sixteen pixels at a time, one block of eight in each
// 128-bit lane, for processors with AVX2 (chosen at run time): the same arithmetic,
// the same bytes. Returns how many pixels of the row pair it converted.
__attribute__((target("avx2"))) inline __m256i addPairs256(__m256i a, __m256i b) {
    const __m256 fa = _mm256_castsi256_ps(a), fb = _mm256_castsi256_ps(b);
    const __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i odd = _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm256_add_epi32(even, odd);
}

__attribute__((target("avx2"))) inline __m256i luma8x2(__m256i px) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weights = _mm256_setr_epi16(kYb, kYg - 65536, kYr, 0, kYb, kYg - 65536, kYr, 0, kYb, kYg - 65536, kYr,
                                              0, kYb, kYg - 65536, kYr, 0);
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi8(px, zero), weights);
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi8(px, zero), weights);
    const __m256i greenHigh = _mm256_slli_epi32(_mm256_and_si256(px, _mm256_set1_epi32(0x0000ff00)), 8);
    const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(addPairs256(lo, hi), greenHigh), _mm256_set1_epi32(32768));
    return _mm256_add_epi32(_mm256_srli_epi32(sum, 16), _mm256_set1_epi32(16));
}

// Pixels 0..3 and 8..11 of sixteen in `first`, 4..7 and 12..15 in `second`.
__attribute__((target("avx2"))) inline void loadSixteen(const uint32_t* row, __m256i& first, __m256i& second) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8));
    first = _mm256_permute2x128_si256(a, b, 0x20);
    second = _mm256_permute2x128_si256(a, b, 0x31);
}

__attribute__((target("avx2"))) inline void storeLuma16(__m256i first, __m256i second, uint8_t* out) {
    const __m256i words = _mm256_packs_epi32(luma8x2(first), luma8x2(second));  // 0..7 | 8..15
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const __m256i ordered = _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
}

__attribute__((target("avx2"))) inline __m256i chroma8(__m256i sums01, __m256i sums23, __m256i weights) {
    const __m256i sum =
        _mm256_add_epi32(addPairs256(_mm256_madd_epi16(sums01, weights), _mm256_madd_epi16(sums23, weights)),
                         _mm256_set1_epi32(1 << 17));
    return _mm256_add_epi32(_mm256_srai_epi32(sum, 18), _mm256_set1_epi32(128));
}

__attribute__((target("avx2"))) int rowPairAvx2(const uint32_t* row0, const uint32_t* row1, bool pair, uint8_t* outY0,
                                                uint8_t* outY1, uint8_t* outU, uint8_t* outV, int width) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i uWeights = _mm256_setr_epi16(kUb, kUg, kUr, 0, kUb, kUg, kUr, 0, kUb, kUg, kUr, 0, kUb, kUg, kUr, 0);
    const __m256i vWeights = _mm256_setr_epi16(kVb, kVg, kVr, 0, kVb, kVg, kVr, 0, kVb, kVg, kVr, 0, kVb, kVg, kVr, 0);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i a0, a1, b0, b1;
        loadSixteen(row0 + x, a0, a1);
        loadSixteen(row1 + x, b0, b1);
        storeLuma16(a0, a1, outY0 + x);
        if (pair) storeLuma16(b0, b1, outY1 + x);
        const __m256i v01 = _mm256_add_epi16(_mm256_unpacklo_epi8(a0, zero), _mm256_unpacklo_epi8(b0, zero));
        const __m256i v23 = _mm256_add_epi16(_mm256_unpackhi_epi8(a0, zero), _mm256_unpackhi_epi8(b0, zero));
        const __m256i v45 = _mm256_add_epi16(_mm256_unpacklo_epi8(a1, zero), _mm256_unpacklo_epi8(b1, zero));
        const __m256i v67 = _mm256_add_epi16(_mm256_unpackhi_epi8(a1, zero), _mm256_unpackhi_epi8(b1, zero));
        const __m256i s01 = _mm256_add_epi16(_mm256_unpacklo_epi64(v01, v23), _mm256_unpackhi_epi64(v01, v23));
        const __m256i s23 = _mm256_add_epi16(_mm256_unpacklo_epi64(v45, v67), _mm256_unpackhi_epi64(v45, v67));
        const __m256i words = _mm256_packs_epi32(chroma8(s01, s23, uWeights), chroma8(s01, s23, vWeights));
        // Each lane: U of its four blocks, V of its four blocks (and the same again).
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const __m128i low = _mm256_castsi256_si128(bytes);
        const __m128i high = _mm256_extracti128_si256(bytes, 1);
        const int u0 = _mm_cvtsi128_si32(low), v0 = _mm_cvtsi128_si32(_mm_srli_si128(low, 4));
        const int u1 = _mm_cvtsi128_si32(high), v1 = _mm_cvtsi128_si32(_mm_srli_si128(high, 4));
        std::memcpy(outU + x / 2, &u0, 4);
        std::memcpy(outU + x / 2 + 4, &u1, 4);
        std::memcpy(outV + x / 2, &v0, 4);
        std::memcpy(outV + x / 2 + 4, &v1, 4);
    }
    return x;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif
void bgraToYuv420p(const uint8_t* src, int srcStride, int width, int height, AVFrame& dst) {
    const auto rowAt = [&](int y) {
        return reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(y) * srcStride);
    };
    for (int y = 0; y < height; y += 2) {
        const bool pair = y + 1 < height;
        const uint32_t* row0 = rowAt(y);
        const uint32_t* row1 = pair ? rowAt(y + 1) : row0;
        uint8_t* outY0 = dst.data[0] + static_cast<ptrdiff_t>(y) * dst.linesize[0];
        uint8_t* outY1 = pair ? outY0 + dst.linesize[0] : nullptr;
        uint8_t* outU = dst.data[1] + static_cast<ptrdiff_t>(y / 2) * dst.linesize[1];
        uint8_t* outV = dst.data[2] + static_cast<ptrdiff_t>(y / 2) * dst.linesize[2];
        int x = 0;
#if defined(OSTRAVAL_HAS_AVX2_PATH)
        if (hasAvx2()) x = rowPairAvx2(row0, row1, pair, outY0, outY1, outU, outV, width);
#endif
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i uWeights = _mm_setr_epi16(kUb, kUg, kUr, 0, kUb, kUg, kUr, 0);
        const __m128i vWeights = _mm_setr_epi16(kVb, kVg, kVr, 0, kVb, kVg, kVr, 0);
        for (; x + 8 <= width; x += 8) {
            luma8(row0 + x, outY0 + x);
            if (pair) luma8(row1 + x, outY1 + x);
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + x));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + x + 4));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + x));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + x + 4));
            // Vertical sums, 16 bits a channel: pixels 0 1 | 2 3 | 4 5 | 6 7.
            const __m128i v01 = _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));
            const __m128i v23 = _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));
            const __m128i v45 = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));
            const __m128i v67 = _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));
            // Horizontal sums: blocks 0 1 and 2 3.
            const __m128i s01 = _mm_add_epi16(_mm_unpacklo_epi64(v01, v23), _mm_unpackhi_epi64(v01, v23));
            const __m128i s23 = _mm_add_epi16(_mm_unpacklo_epi64(v45, v67), _mm_unpackhi_epi64(v45, v67));
            const __m128i u = chroma4(s01, s23, uWeights);
            const __m128i v = chroma4(s01, s23, vWeights);
            const __m128i words = _mm_packs_epi32(u, v);           // U0..3 V0..3
            const __m128i bytes = _mm_packus_epi16(words, words);  // U0..3 V0..3 twice
            const int uBytes = _mm_cvtsi128_si32(bytes);
            const int vBytes = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 4));
            std::memcpy(outU + x / 2, &uBytes, 4);
            std::memcpy(outV + x / 2, &vBytes, 4);
        }
#endif
        lumaTail(row0, outY0, x, width);
        if (pair) lumaTail(row1, outY1, x, width);
        chromaTail(row0, row1, outU, outV, x / 2, width);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
