#include "export/image_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QPainter>

#include "export/parallel_bands.h"
#include "export/placed_image.h"

// The vertical pass reads kCompositeFormat's bytes directly, as B G R A.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "ARGB32 pixels are read as B G R A bytes");

namespace {

// Cells of the reduced grid are radius / kCellsPerRadius pixels wide.
constexpr double kCellsPerRadius = 4;
// The largest grid side; bounds the memory of a blur of any size.
constexpr double kMaxGridSide = 16384;
// The largest radius blurred: a Gaussian this wide leaves less than a hundredth of a
// level of any picture the compositor draws (at most 16384 pixels a side), so a
// larger one draws the same nothing.
constexpr double kMaxRadius = 1e6;

bool isUsable(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height()) &&
           r.width() > 0 && r.height() > 0;
}

// Separable Gaussian weights for a standard deviation in cells; empty when too small to matter.
void makeKernel(double sigma, std::vector<float>& kernel) {
    kernel.clear();
    if (!(sigma >= 0.2)) return;
    // A grid is never wider than this, so taps farther out would read nothing.
    const int reach = static_cast<int>(std::min(std::ceil(3 * sigma), kMaxGridSide));
    kernel.resize(2 * reach + 1);
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) {
        const double w = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[i + reach] = static_cast<float>(w);
        sum += w;
    }
    for (float& w : kernel) w = static_cast<float>(w / sum);
}

// Four floats handled as one: the RGBA of a cell.
typedef float Cell __attribute__((vector_size(16)));

// A rectangle of grid cells, [x0, x1) x [y0, y1), whose values nobody reads; empty
// when x0 >= x1 or y0 >= y1.
struct CellRect {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool holdsRow(int row) const { return x0 < x1 && y0 <= row && row < y1; }
    // The cells of which every neighbour within (dx, dy) cells is in this one.
    CellRect shrunk(int dx, int dy) const { return {x0 + dx, x1 - dx, y0 + dy, y1 - dy}; }
};

// The hot loops, compiled for AVX2 too and chosen at run time; the same
// arithmetic, element by element, on every path, so the same floats.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define OSTRAVAL_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define OSTRAVAL_AVX2_CLONES
#endif

// out[i] = w x in[i] over bytes [from, to).
OSTRAVAL_AVX2_CLONES void setWeighted(const uchar* in, float* out, float w, int from, int to) {
    for (int i = from; i < to; ++i) out[i] = w * static_cast<float>(in[i]);
}

// out[i] += w x in[i] over bytes [from, to).
OSTRAVAL_AVX2_CLONES void addWeighted(const uchar* in, float* out, float w, int from, int to) {
    for (int i = from; i < to; ++i) out[i] += w * static_cast<float>(in[i]);
}

// dst[i] += w x src[i] over `count` floats.
OSTRAVAL_AVX2_CLONES void addWeightedFloats(const float* src, float* dst, float w, size_t count) {
    for (size_t i = 0; i < count; ++i) dst[i] += w * src[i];
}

// Cells [from, to) of one row of `width` cells convolved with the kernel (zero
// outside the row).
OSTRAVAL_AVX2_CLONES void convolveCells(const float* src, float* dst, int width, const float* kernel, int reach,
                                        int from, int to) {
    for (int i = from; i < to; ++i) {
        Cell acc = {0, 0, 0, 0};
        const int lo = std::max(0, i - reach);
        const int hi = std::min(width - 1, i + reach);
        for (int k = lo; k <= hi; ++k) {
            Cell px;
            std::memcpy(&px, src + k * 4, sizeof px);
            acc += kernel[k - i + reach] * px;
        }
        std::memcpy(dst + i * 4, &acc, sizeof acc);
    }
}

// Calls work(begin, end) for the runs of cells [0, width) of `row` outside `skip`.
template <class F>
void forNeededCells(const CellRect& skip, int row, int width, F&& work) {
    if (!skip.holdsRow(row)) {
        work(0, width);
        return;
    }
    const int a = std::clamp(skip.x0, 0, width);
    const int b = std::clamp(skip.x1, 0, width);
    if (a > 0) work(0, a);
    if (b < width) work(b, width);
}

// The horizontal pass: each of `rows` rows of `width` cells convolved with the kernel
// (zero outside the row), except the cells in `skip`.
void blurRows(const float* in, float* out, int rows, int width, const std::vector<float>& kernel,
              const CellRect& skip) {
    const int reach = static_cast<int>(kernel.size() / 2);
    runInBands(
        rows,
        [&](int begin, int end) {
            for (int row = begin; row < end; ++row) {
                const float* src = in + static_cast<size_t>(row) * width * 4;
                float* dst = out + static_cast<size_t>(row) * width * 4;
                forNeededCells(skip, row, width, [&](int from, int to) {
                    convolveCells(src, dst, width, kernel.data(), reach, from, to);
                });
            }
        },
        static_cast<double>(width) * kernel.size());
}

// The vertical pass: each output row is a weighted sum of whole input rows, so the
// inner loop runs along contiguous memory. Cells in `skip` are left as they are.
void blurColumns(const float* in, float* out, int rows, int width, const std::vector<float>& kernel,
                 const CellRect& skip) {
    const int reach = static_cast<int>(kernel.size() / 2);
    const size_t rowFloats = static_cast<size_t>(width) * 4;
    runInBands(
        rows,
        [&](int begin, int end) {
            for (int row = begin; row < end; ++row) {
                const int lo = std::max(0, row - reach);
                const int hi = std::min(rows - 1, row + reach);
                forNeededCells(skip, row, width, [&](int from, int to) {
                    float* dst = out + row * rowFloats + from * 4;
                    const size_t count = static_cast<size_t>(to - from) * 4;
                    std::fill(dst, dst + count, 0.f);
                    for (int k = lo; k <= hi; ++k) {
                        addWeightedFloats(in + k * rowFloats + from * 4, dst, kernel[k - row + reach], count);
                    }
                });
            }
        },
        static_cast<double>(width) * kernel.size());
}

}  // namespace

// The reduced grid over a region: cells of cellW x cellH canvas pixels over the
// region, and a margin of cells around it that holds what the kernel reaches from
// outside the region. Grid cell (0, 0) has its top-left corner at (x, y).
struct ImageBlur::Grid {
    bool reduced = false;  // cells larger than a pixel
    // Whether the cells over the region span exactly it; otherwise one cell over a
    // region narrower than half a cell reaches beyond it, right and down.
    bool spansRegion = true;
    double cellW = 1;
    double cellH = 1;
    int cellsX = 1;  // over the region
    int cellsY = 1;
    int marginX = 1;
    int marginY = 1;
    double x = 0;
    double y = 0;
    int width() const { return cellsX + 2 * marginX; }
    int height() const { return cellsY + 2 * marginY; }
};

// The cells whose values nobody reads, per pass (grid coordinates).
struct ImageBlur::SkippedCells {
    CellRect output;    // of the vertical pass, the last one
    CellRect rowsPass;  // of the horizontal pass
    CellRect averaged;  // of the averaged grid
};

ReducedImage ImageBlur::blurPlaced(const QImage& sourceImage, const QRectF& placed, const QRectF& region, double radius,
                                   const QRectF& hidden) {
    if (sourceImage.isNull() || !isUsable(placed) || !isUsable(region)) return {};
    const QImage source = sourceImage.format() == kCompositeFormat || sourceImage.format() == kOpaqueFrameFormat
                              ? sourceImage
                              : sourceImage.convertToFormat(kCompositeFormat);
    if (!(radius > 0) || !std::isfinite(radius)) radius = 0;
    radius = std::min(radius, kMaxRadius);

    const Grid grid = planGrid(region, radius);
    makeKernels(grid, radius);
    const SkippedCells skipped = skippedCells(grid, hidden);
    averageOntoGrid(source, placed, grid, skipped);
    if (radius > 0) blurGrid(grid, skipped);
    QImage out = gridImage(grid, skipped);
    if (out.isNull()) return {};
    const QRectF covered(region.x(), region.y(), grid.cellsX * grid.cellW, grid.cellsY * grid.cellH);
    return {out, grid.spansRegion ? region.adjusted(-grid.cellW, -grid.cellH, grid.cellW, grid.cellH)
                                  : covered.adjusted(-grid.cellW, -grid.cellH, grid.cellW, grid.cellH)};
}

ImageBlur::Grid ImageBlur::planGrid(const QRectF& region, double radius) {
    Grid grid;
    grid.reduced = radius >= kFullResolutionBelow;
    const double cell = grid.reduced ? radius / kCellsPerRadius : 1.0;
    grid.cellsX = static_cast<int>(std::clamp(std::ceil(region.width() / cell), 1.0, kMaxGridSide));
    grid.cellsY = static_cast<int>(std::clamp(std::ceil(region.height() / cell), 1.0, kMaxGridSide));
    // A cell is at least half the planned one: a region narrower than that gets one
    // such cell, reaching beyond it, so the margin below stays a few cells wide
    // however small the region is beside the radius.
    const double spanW = region.width() / grid.cellsX;
    const double spanH = region.height() / grid.cellsY;
    grid.cellW = std::max(spanW, cell / 2);
    grid.cellH = std::max(spanH, cell / 2);
    grid.spansRegion = grid.cellW == spanW && grid.cellH == spanH;
    // At least one cell: the image handed out keeps one cell beyond the region on every
    // side, so that its enlargement interpolates up to the region's edges.
    grid.marginX = radius > 0 ? static_cast<int>(std::ceil(3 * radius / grid.cellW)) + 1 : 1;
    grid.marginY = radius > 0 ? static_cast<int>(std::ceil(3 * radius / grid.cellH)) + 1 : 1;
    grid.x = region.x() - grid.marginX * grid.cellW;
    grid.y = region.y() - grid.marginY * grid.cellH;
    return grid;
}

void ImageBlur::makeKernels(const Grid& grid, double radius) {
    if (!(radius > 0)) {
        kernelX_.clear();
        kernelY_.clear();
        return;
    }
    // The Gaussian on the grid, less what the cell averaging (a box one cell wide,
    // variance w^2/12) and the bilinear enlargement (a tent, variance w^2/6) add.
    const auto sigmaCells = [&](double w) {
        const double added = w * w / 12 + (grid.reduced ? w * w / 6 : 0);
        return std::sqrt(std::max(0.0, radius * radius - added)) / w;
    };
    makeKernel(sigmaCells(grid.cellW), kernelX_);
    makeKernel(sigmaCells(grid.cellH), kernelY_);
}

ImageBlur::SkippedCells ImageBlur::skippedCells(const Grid& grid, const QRectF& hidden) const {
    // An output cell feeds the pixels within one cell of its centre when enlarged, so
    // the cells whose centres lie two cells inside `hidden` feed only hidden pixels.
    // Each pass before the last needs its input only a kernel's reach around what the
    // next one reads.
    SkippedCells skipped;
    if (isUsable(hidden)) {
        const QRectF deep = hidden.adjusted(2 * grid.cellW, 2 * grid.cellH, -2 * grid.cellW, -2 * grid.cellH);
        if (deep.width() > 0 && deep.height() > 0) {
            skipped.output.x0 = static_cast<int>(std::ceil((deep.left() - grid.x) / grid.cellW - 0.5));
            skipped.output.x1 = static_cast<int>(std::floor((deep.right() - grid.x) / grid.cellW - 0.5)) + 1;
            skipped.output.y0 = static_cast<int>(std::ceil((deep.top() - grid.y) / grid.cellH - 0.5));
            skipped.output.y1 = static_cast<int>(std::floor((deep.bottom() - grid.y) / grid.cellH - 0.5)) + 1;
        }
    }
    const int reachX = static_cast<int>(kernelX_.size() / 2);
    const int reachY = static_cast<int>(kernelY_.size() / 2);
    skipped.rowsPass = skipped.output.shrunk(0, reachY);
    skipped.averaged = skipped.output.shrunk(reachX, reachY);
    return skipped;
}

// Area weights: the share of each grid cell that each source pixel covers, in
// pixel order and so in cell order.
void ImageBlur::makeTaps(std::vector<Tap>& taps, int pixels, double start, double pixelSize, double gridStart,
                         double cellSize, int cells) {
    taps.clear();
    for (int p = 0; p < pixels; ++p) {
        const double a = (start + p * pixelSize - gridStart) / cellSize;
        const double b = (start + (p + 1) * pixelSize - gridStart) / cellSize;
        // Clamped before the conversion: a pixel far off the grid converts safely.
        const int first = static_cast<int>(std::clamp(std::floor(a), 0.0, static_cast<double>(cells)));
        const int last = static_cast<int>(std::clamp(std::ceil(b), 0.0, static_cast<double>(cells)));
        for (int c = first; c < last; ++c) {
            const double w = std::min(b, c + 1.0) - std::max(a, static_cast<double>(c));
            if (w > 0) taps.push_back({p, c, static_cast<float>(w)});
        }
    }
}

void ImageBlur::averageOntoGrid(const QImage& source, const QRectF& placed, const Grid& grid,
                                const SkippedCells& skipped) {
    const CellRect& skip = skipped.averaged;
    const int gridW = grid.width();
    const int gridH = grid.height();
    makeTaps(columnTaps_, source.width(), placed.x(), placed.width() / source.width(), grid.x, grid.cellW, gridW);
    makeTaps(rowTaps_, source.height(), placed.y(), placed.height() / source.height(), grid.y, grid.cellH, gridH);
    grid_.assign(static_cast<size_t>(gridW) * gridH * 4, 0.f);
    if (columnTaps_.empty() || rowTaps_.empty()) return;

    const int sourceW = source.width();
    // In the grid rows that skip cells, only the source columns [0, leftColumns) and
    // [rightColumn, sourceW) feed needed cells.
    const auto firstTapOf = [&](int cellColumn) {
        return std::lower_bound(columnTaps_.begin(), columnTaps_.end(), cellColumn,
                                [](const Tap& tap, int c) { return tap.to < c; });
    };
    int leftColumns = sourceW;
    int rightColumn = sourceW;
    if (skip.x0 < skip.x1) {
        const auto leftEnd = firstTapOf(skip.x0);
        leftColumns = 0;
        for (auto t = columnTaps_.begin(); t != leftEnd; ++t) leftColumns = std::max(leftColumns, t->from + 1);
        const auto rightBegin = firstTapOf(skip.x1);
        for (auto t = rightBegin; t != columnTaps_.end(); ++t) rightColumn = std::min(rightColumn, t->from);
        if (rightColumn <= leftColumns) {
            leftColumns = sourceW;
            rightColumn = sourceW;
        }
    }
    // Calls work(begin, end) for the runs of floats of a rows_ row that grid row r needs.
    const auto forNeededFloats = [&](int r, auto&& work) {
        if (skip.holdsRow(r) && leftColumns < sourceW) {
            work(0, leftColumns * 4);
            work(rightColumn * 4, sourceW * 4);
        } else {
            work(0, sourceW * 4);
        }
    };

    // Vertical first, over source rows (contiguous, so it vectorises): each grid row
    // sums the source rows that cover it, at the source's width. The taps run in cell
    // order, so each band of grid rows owns a run of them. Each grid row is written
    // by its first tap and added to by the rest; rows no tap reaches are cleared. So
    // the buffer is not cleared as a whole every frame.
    rows_.resize(static_cast<size_t>(gridH) * sourceW * 4);
    runInBands(
        gridH,
        [&](int begin, int end) {
            auto t = std::lower_bound(rowTaps_.begin(), rowTaps_.end(), begin,
                                      [](const Tap& tap, int cellRow) { return tap.to < cellRow; });
            int nextRow = begin;  // the first grid row not yet written
            for (; t != rowTaps_.end() && t->to < end; ++t) {
                const uchar* in = source.constScanLine(t->from);  // B G R A bytes
                float* out = rows_.data() + static_cast<size_t>(t->to) * sourceW * 4;
                const float w = t->weight;
                if (t->to >= nextRow) {
                    std::fill(rows_.data() + static_cast<size_t>(nextRow) * sourceW * 4, out, 0.f);
                    forNeededFloats(t->to, [&](int from, int to) { setWeighted(in, out, w, from, to); });
                    nextRow = t->to + 1;
                } else {
                    forNeededFloats(t->to, [&](int from, int to) { addWeighted(in, out, w, from, to); });
                }
            }
            std::fill(rows_.data() + static_cast<size_t>(nextRow) * sourceW * 4,
                      rows_.data() + static_cast<size_t>(end) * sourceW * 4, 0.f);
        },
        static_cast<double>(rowTaps_.size()) / gridH * sourceW * 4);

    // Horizontal: each grid cell sums the columns that cover it, in registers.
    const auto sumCells = [&](const float* in, float* out, std::vector<Tap>::const_iterator first,
                              std::vector<Tap>::const_iterator last) {
        if (first == last) return;
        float acc[4] = {0, 0, 0, 0};
        int cell = first->to;
        for (auto t = first; t != last; ++t) {
            if (t->to != cell) {
                float* o = out + cell * 4;
                o[0] = acc[0], o[1] = acc[1], o[2] = acc[2], o[3] = acc[3];
                acc[0] = acc[1] = acc[2] = acc[3] = 0;
                cell = t->to;
            }
            const float* px = in + t->from * 4;
            acc[0] += t->weight * px[0];
            acc[1] += t->weight * px[1];
            acc[2] += t->weight * px[2];
            acc[3] += t->weight * px[3];
        }
        float* o = out + cell * 4;
        o[0] = acc[0], o[1] = acc[1], o[2] = acc[2], o[3] = acc[3];
    };
    runInBands(
        gridH,
        [&](int begin, int end) {
            for (int r = begin; r < end; ++r) {
                const float* in = rows_.data() + static_cast<size_t>(r) * sourceW * 4;
                float* out = grid_.data() + static_cast<size_t>(r) * gridW * 4;
                if (skip.holdsRow(r)) {
                    sumCells(in, out, columnTaps_.begin(), firstTapOf(skip.x0));
                    sumCells(in, out, firstTapOf(skip.x1), columnTaps_.end());
                } else {
                    sumCells(in, out, columnTaps_.begin(), columnTaps_.end());
                }
            }
        },
        static_cast<double>(columnTaps_.size()) * 4);
}

void ImageBlur::blurGrid(const Grid& grid, const SkippedCells& skipped) {
    pass_.resize(grid_.size());
    if (!kernelX_.empty()) {
        blurRows(grid_.data(), pass_.data(), grid.height(), grid.width(), kernelX_, skipped.rowsPass);
        grid_.swap(pass_);
    }
    if (!kernelY_.empty()) {
        blurColumns(grid_.data(), pass_.data(), grid.height(), grid.width(), kernelY_, skipped.output);
        grid_.swap(pass_);
    }
}

QImage ImageBlur::gridImage(const Grid& grid, const SkippedCells& skipped) const {
    const CellRect& skip = skipped.output;
    const int w = grid.cellsX + 2;
    const int h = grid.cellsY + 2;
    QImage out(w, h, kCompositeFormat);
    if (out.isNull()) return out;
    // Image pixel (x, y) is grid cell (x + marginX - 1, y + marginY - 1).
    const CellRect skipImage{skip.x0 - grid.marginX + 1, skip.x1 - grid.marginX + 1, skip.y0 - grid.marginY + 1,
                             skip.y1 - grid.marginY + 1};
    const int gridW = grid.width();
    runInBands(
        h,
        [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const float* row =
                    grid_.data() + (static_cast<size_t>(y + grid.marginY - 1) * gridW + grid.marginX - 1) * 4;
                auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
                if (skipImage.holdsRow(y)) {
                    const int a = std::clamp(skipImage.x0, 0, w);
                    const int b = std::clamp(skipImage.x1, 0, w);
                    std::fill(line + a, line + std::max(a, b), qRgba(0, 0, 0, 0));
                }
                forNeededCells(skipImage, y, w, [&](int from, int to) {
                    const float* in = row + from * 4;
                    for (int x = from; x < to; ++x, in += 4) {
                        // The grid holds the bytes' order, B G R A.
                        const int a = std::clamp(static_cast<int>(std::lround(in[3])), 0, 255);
                        auto channel = [a](float v) { return std::clamp(static_cast<int>(std::lround(v)), 0, a); };
                        line[x] = qRgba(channel(in[2]), channel(in[1]), channel(in[0]), a);
                    }
                });
            }
        },
        w * 8.0);
    return out;
}

QImage ImageBlur::blurToImage(const QImage& source, const QRectF& placed, const QRectF& region, double radius) {
    ReducedImage reducedImage = blurPlaced(source, placed, region, radius);
    if (reducedImage.image.isNull()) return {};
    const int w = static_cast<int>(std::ceil(region.width()));
    const int h = static_cast<int>(std::ceil(region.height()));
    if (reducedImage.image.width() == w + 2 && reducedImage.image.height() == h + 2 &&
        reducedImage.rect.size() == QSizeF(w + 2, h + 2)) {
        return reducedImage.image.copy(1, 1, w, h);  // already at full resolution
    }
    QImage out(w, h, kCompositeFormat);
    if (out.isNull()) return {};
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.translate(-region.topLeft());
    draw(painter, reducedImage);
    return out;
}

void ImageBlur::draw(QPainter& painter, const ReducedImage& image) {
    if (image.image.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(image.rect, image.image, QRectF(image.image.rect()));
    painter.restore();
}
