#include "export/yuv_canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define OSTRAVAL_HAS_AVX2_PATH 1
#endif

#include "platform/media/bgra_to_yuv420p.h"
#include "platform/media/video_frame.h"

using namespace bt709_limited;

namespace {

// The scaler's weights: 7 bits, so a vertically blended value (at most 255 x 128)
// fits a signed 16-bit lane and a horizontal pair sums in one multiply-add.
constexpr int kWeightBits = 7;
constexpr int kOne = 1 << kWeightBits;
constexpr int kRound = 1 << (2 * kWeightBits - 1);

uint8_t clampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The luma of a premultiplied pixel's colour as it stands, black level included
// (what bgraToYuv420p gives it).
uint8_t lumaOf(QRgb p) { return static_cast<uint8_t>(16 + lumaPart(qRed(p), qGreen(p), qBlue(p))); }

// Where a destination pixel samples along one axis: the first of its two source
// pixels and the weight of the second, for sample position p clamped to the source.
void tapAt(double p, int size, int& first, int& weight) {
    p = std::clamp(p, 0.0, static_cast<double>(size - 1));
    first = std::min(static_cast<int>(p), std::max(size - 2, 0));
    weight = std::clamp(static_cast<int>(std::lround((p - first) * kOne)), 0, kOne);
    if (size < 2) weight = 0;
}

// The scaler's per-call buffers, kept per thread so a steady size allocates nothing.
struct ScaleScratch {
    std::vector<int32_t> index;     // per destination column: first source pixel, from the leftmost used
    std::vector<int32_t> weights;   // per destination column: (kOne - w) | w << 16
    std::vector<uint16_t> blended;  // one row of the two source rows blended, plus a pad pixel
};

// blended[k] = a[k] x (kOne - w) + b[k] x w over `count` pixels.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void blendRows(const uint8_t* a, const uint8_t* b, int w, uint16_t* blended, int count) {
    const int wa = kOne - w;
    for (int k = 0; k < count; ++k) {
        blended[k] = static_cast<uint16_t>(a[k] * wa + b[k] * w);
    }
}

// out[i] from blended[index[i]] and blended[index[i] + 1] with the column's weights,
// for i from `from` on.
void sampleColumns(const uint16_t* blended, const int32_t* index, const int32_t* weights, uint8_t* out, int from,
                   int count) {
    for (int i = from; i < count; ++i) {
        const int w = weights[i];
        const uint16_t* p = blended + index[i];
        out[i] = static_cast<uint8_t>((p[0] * (w & 0xffff) + p[1] * (w >> 16) + kRound) >> (2 * kWeightBits));
    }
}

#ifdef OSTRAVAL_HAS_AVX2_PATH
bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Sixteen columns from their pixel pairs (p0: columns 0-7, p1: 8-15, each lane a
// pair of blended values) and their weights: one multiply-add a column, the scalar
// loop's rounding, stored as bytes in column order.
__attribute__((target("avx2"))) inline void weighAndStore(__m256i p0, __m256i p1, const int32_t* weights,
                                                          uint8_t* out) {
    const __m256i round = _mm256_set1_epi32(kRound);
    const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights));
    const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 8));
    const __m256i r0 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(p0, w0), round), 2 * kWeightBits);
    const __m256i r1 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(p1, w1), round), 2 * kWeightBits);
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(r0, r1), 0xD8);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8), _mm256_extracti128_si256(bytes, 1));
}

// sampleColumns for the first multiple of 16 columns, 16 at a time: one 32-bit
// gather fetches both pixels of eight columns, one multiply-add weighs them. The
// same integer arithmetic as the scalar loop. Returns how many columns it did.
__attribute__((target("avx2"))) int sampleColumnsAvx2(const uint16_t* blended, const int32_t* index,
                                                      const int32_t* weights, uint8_t* out, int count) {
    const int* base = reinterpret_cast<const int*>(blended);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i i0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + i));
        const __m256i i1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + i + 8));
        weighAndStore(_mm256_i32gather_epi32(base, i0, 2), _mm256_i32gather_epi32(base, i1, 2), weights + i, out + i);
    }
    return i;
}

// The same where eight neighbouring columns sample within 16 source pixels (a step
// of at most kPermuteStep): the pairs are picked out of two loaded rows of 16 by
// permutes, not gathered one by one.
constexpr double kPermuteStep = 1.85;

__attribute__((target("avx2"))) inline __m256i pickPairs(const uint16_t* blended, const int32_t* index) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index));
    const int32_t first = index[0];
    const __m256i offset = _mm256_sub_epi32(at, _mm256_set1_epi32(first));
    // Pairs (2j, 2j+1) of the 16 pixels from `first`, and (2j+1, 2j+2).
    const __m256i even = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blended + first));
    const __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blended + first + 1));
    const __m256i pair = _mm256_srli_epi32(offset, 1);
    const __m256 fromEven = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(even, pair));
    const __m256 fromOdd = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(odd, pair));
    return _mm256_castps_si256(_mm256_blendv_ps(fromEven, fromOdd, _mm256_castsi256_ps(_mm256_slli_epi32(offset, 31))));
}

__attribute__((target("avx2"))) int sampleNearColumnsAvx2(const uint16_t* blended, const int32_t* index,
                                                          const int32_t* weights, uint8_t* out, int count) {
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        weighAndStore(pickPairs(blended, index + i), pickPairs(blended, index + i + 8), weights + i, out + i);
    }
    return i;
}
#endif

// Pixels read past the last one used by the row loads of the AVX2 paths.
constexpr int kRowPad = 32;

}  // namespace

YuvCanvas::YuvCanvas(VideoFrame& frame) {
    for (int i = 0; i < 3; ++i) {
        const int shift = i == 0 ? 0 : 1;
        planes_[i] = YuvPlane{frame.data(i), frame.stride(i), (frame.width() + shift) >> shift,
                              (frame.height() + shift) >> shift};
    }
}

YuvCanvas::YuvCanvas(YuvPlane y, YuvPlane u, YuvPlane v) : planes_{y, u, v} {}

void YuvCanvas::convertFrom(const QImage& source, const QRect& rect) {
    const QRect r = rect.intersected(QRect(0, 0, width(), height()));
    if (r.isEmpty() || source.isNull()) return;
    AVFrame view{};
    view.data[0] = planes_[0].row(r.top()) + r.left();
    view.data[1] = planes_[1].row(r.top() / 2) + r.left() / 2;
    view.data[2] = planes_[2].row(r.top() / 2) + r.left() / 2;
    for (int i = 0; i < 3; ++i) view.linesize[i] = planes_[i].stride;
    bgraToYuv420p(source.constScanLine(r.top()) + static_cast<ptrdiff_t>(r.left()) * 4,
                  static_cast<int>(source.bytesPerLine()), r.width(), r.height(), view);
}

void YuvCanvas::blendOver(const QImage& layer, QPoint topLeft) {
    // The part on the canvas, worked out in 64 bits: QRect's own arithmetic wraps
    // around for a corner near the ends of int's range and would place it on the canvas.
    const qint64 areaLeft = std::max<qint64>(topLeft.x(), 0);
    const qint64 areaTop = std::max<qint64>(topLeft.y(), 0);
    const qint64 areaRight = std::min<qint64>(qint64(topLeft.x()) + layer.width(), width());
    const qint64 areaBottom = std::min<qint64>(qint64(topLeft.y()) + layer.height(), height());
    if (layer.isNull() || areaLeft >= areaRight || areaTop >= areaBottom) return;
    const QRect area(int(areaLeft), int(areaTop), int(areaRight - areaLeft), int(areaBottom - areaTop));
    // The layer's row for canvas row y (its pixel x - shift lies under canvas pixel
    // x); null outside the area.
    const int shift = topLeft.x();
    const auto layerRow = [&](int y) -> const QRgb* {
        if (y < area.top() || y > area.bottom()) return nullptr;
        return reinterpret_cast<const QRgb*>(layer.constScanLine(y - topLeft.y()));
    };
    const int left = area.left();
    const int right = area.right();
    // Block by block: each pixel's luma is Y x (1 - a) plus its premultiplied colour's
    // luma (the 16 x a black level included); the block's chroma the same with the
    // block's summed alpha and colour (a pixel outside the layer adds nothing).
    for (int cy = area.top() / 2; cy <= area.bottom() / 2; ++cy) {
        const QRgb* rows[2] = {layerRow(2 * cy), layerRow(2 * cy + 1)};
        uint8_t* lumaRows[2] = {planes_[0].row(2 * cy), 2 * cy + 1 < height() ? planes_[0].row(2 * cy + 1) : nullptr};
        uint8_t* outU = planes_[1].row(cy);
        uint8_t* outV = planes_[2].row(cy);
        // Only the blocks between the first and the last pixel that is not transparent.
        int first = right + 1, last = left - 1;
        for (const QRgb* row : rows) {
            if (!row) continue;
            int x = left;
            while (x < first && row[x - shift] == 0) ++x;
            first = std::min(first, x);
            x = right;
            while (x > last && row[x - shift] == 0) --x;
            last = std::max(last, x);
        }
        for (int cx = first / 2; cx <= last / 2 && first <= last; ++cx) {
            const int x0 = 2 * cx;
            const bool whole = rows[0] && rows[1] && x0 >= left && x0 + 1 <= right;
            if (whole) {
                const int at = x0 - shift;
                const QRgb p[4] = {rows[0][at], rows[0][at + 1], rows[1][at], rows[1][at + 1]};
                if ((p[0] | p[1] | p[2] | p[3]) == 0) continue;  // transparent
                if ((p[0] & p[1] & p[2] & p[3]) >> 24 == 255) {
                    // Opaque: the layer's own colours replace the canvas's.
                    int r = 0, g = 0, b = 0;
                    for (int k = 0; k < 4; ++k) {
                        lumaRows[k / 2][x0 + k % 2] = lumaOf(p[k]);
                        r += qRed(p[k]);
                        g += qGreen(p[k]);
                        b += qBlue(p[k]);
                    }
                    outU[cx] = clampByte(128 + uPart(r, g, b, 2));
                    outV[cx] = clampByte(128 + vPart(r, g, b, 2));
                    continue;
                }
            }
            int a = 0, r = 0, g = 0, b = 0;
            for (int k = 0; k < 2; ++k) {
                if (!rows[k]) continue;
                for (int x = x0; x <= x0 + 1; ++x) {
                    if (x < left || x > right) continue;
                    const QRgb p = rows[k][x - shift];
                    if (p == 0) continue;  // transparent
                    const int pa = qAlpha(p);
                    a += pa;
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                    uint8_t& luma = lumaRows[k][x];
                    luma = clampByte((luma * (255 - pa) + 16 * pa + 127) / 255 + lumaOf(p) - 16);
                }
            }
            if (a == 0 && r == 0 && g == 0 && b == 0) continue;
            // A block at the right or bottom edge of an odd-sized canvas holds fewer
            // than four pixels: 2^shift of them.
            const int shift = (x0 + 1 < width() ? 1 : 0) + (lumaRows[1] ? 1 : 0);
            const int full = 255 << shift;
            const int keep = full - a;
            const int u = uPart(r, g, b, shift);
            const int v = vPart(r, g, b, shift);
            outU[cx] = clampByte((outU[cx] * keep + 128 * a + full / 2) / full + u);
            outV[cx] = clampByte((outV[cx] * keep + 128 * a + full / 2) / full + v);
        }
    }
}

void scalePlaneBilinear(const YuvPlane& source, double sourceX, double sourceY, double step, const YuvPlane& target,
                        const QRect& dstRect) {
    scalePlaneBilinear(source, sourceX, sourceY, step, step, target, dstRect);
}

void scalePlaneBilinear(const YuvPlane& source, double sourceX, double sourceY, double stepX, double stepY,
                        const YuvPlane& target, const QRect& dstRect) {
    const QRect dst = dstRect.intersected(QRect(0, 0, target.width, target.height));
    if (dst.isEmpty() || source.width < 1 || source.height < 1 || !(stepX > 0) || !(stepY > 0) ||
        !std::isfinite(sourceX) || !std::isfinite(sourceY)) {
        return;
    }
    // Positions are measured from dstRect's own corner, which clipping may have moved.
    sourceX += (dst.left() - dstRect.left()) * stepX;
    sourceY += (dst.top() - dstRect.top()) * stepY;

    thread_local ScaleScratch scratch;
    const int columns = dst.width();
    scratch.index.resize(columns);
    scratch.weights.resize(columns);
    int leftmost = 0;
    for (int i = 0; i < columns; ++i) {
        int first = 0, weight = 0;
        tapAt(sourceX + (i + 0.5) * stepX - 0.5, source.width, first, weight);
        if (i == 0) leftmost = first;
        scratch.index[i] = first - leftmost;
        scratch.weights[i] = (kOne - weight) | (weight << 16);
    }
    // Positions rise with i, so the last column's pair ends the span used.
    const int span = std::min(scratch.index[columns - 1] + 2, source.width - leftmost);
    scratch.blended.resize(static_cast<size_t>(span) + kRowPad);
    uint16_t* blended = scratch.blended.data();

    for (int j = 0; j < dst.height(); ++j) {
        int first = 0, weight = 0;
        tapAt(sourceY + (j + 0.5) * stepY - 0.5, source.height, first, weight);
        const uint8_t* a = source.row(first) + leftmost;
        const uint8_t* b = source.row(std::min(first + 1, source.height - 1)) + leftmost;
        blendRows(a, b, weight, blended, span);
        std::fill(blended + span, blended + span + kRowPad, blended[span - 1]);  // read, never weighed
        uint8_t* out = target.row(dst.top() + j) + dst.left();
        int done = 0;
#ifdef OSTRAVAL_HAS_AVX2_PATH
        if (hasAvx2()) {
            done = stepX <= kPermuteStep
                       ? sampleNearColumnsAvx2(blended, scratch.index.data(), scratch.weights.data(), out, columns)
                       : sampleColumnsAvx2(blended, scratch.index.data(), scratch.weights.data(), out, columns);
        }
#endif
        sampleColumns(blended, scratch.index.data(), scratch.weights.data(), out, done, columns);
    }
}

namespace {

// sums[x] += row[x] over `count` pixels.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void addRow(const uint8_t* row, uint16_t* sums, int count) {
    for (int x = 0; x < count; ++x) sums[x] = static_cast<uint16_t>(sums[x] + row[x]);
}

// Averages of `factor` x `factor` blocks of a plane, one row of blocks: sums (of the
// block rows) taken `factor` at a time.
void averageBlocks(const uint16_t* sums, int factor, int count, int* out) {
    const int area = factor * factor;
    for (int i = 0; i < count; ++i) {
        int total = 0;
        for (int k = 0; k < factor; ++k) total += sums[i * factor + k];
        out[i] = (total + area / 2) / area;
    }
}

}  // namespace

bool reduceToBgra(const VideoFrame& frame, int factor, QImage& target) {
    if (frame.isEmpty() || frame.format() != PixelFormat::yuv420p || factor < 2 || factor % 2 != 0 ||
        frame.width() < factor || frame.height() < factor) {
        return false;
    }
    const int w = frame.width() / factor;
    const int h = frame.height() / factor;
    if (target.width() != w || target.height() != h || target.format() != QImage::Format_RGB32) {
        target = QImage(w, h, QImage::Format_RGB32);
        if (target.isNull()) return false;
    }
    const int half = factor / 2;
    thread_local std::vector<uint16_t> sums;
    thread_local std::vector<int> luma, u, v;
    sums.resize(static_cast<size_t>(w) * factor);
    luma.resize(w);
    u.resize(w);
    v.resize(w);
    const auto averageRows = [&](int plane, int firstRow, int rows, int blockSide, std::vector<int>& out) {
        std::fill(sums.begin(), sums.begin() + w * blockSide, uint16_t(0));
        for (int r = 0; r < rows; ++r) {
            addRow(frame.data(plane) + static_cast<ptrdiff_t>(firstRow + r) * frame.stride(plane), sums.data(),
                   w * blockSide);
        }
        averageBlocks(sums.data(), blockSide, w, out.data());
    };
    for (int y = 0; y < h; ++y) {
        averageRows(0, y * factor, factor, factor, luma);
        averageRows(1, y * half, half, half, u);
        averageRows(2, y * half, half, half, v);
        QRgb* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // BT.709 limited range to RGB, coefficients x 65536.
            const int c = 76309 * (luma[x] - 16);
            const int d = u[x] - 128;
            const int e = v[x] - 128;
            const int r = (c + 117489 * e + 32768) >> 16;
            const int g = (c - 13975 * d - 34925 * e + 32768) >> 16;
            const int b = (c + 138438 * d + 32768) >> 16;
            out[x] = qRgb(clampByte(r), clampByte(g), clampByte(b));
        }
    }
    return true;
}
