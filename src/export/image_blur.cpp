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

bool isUsable(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height()) &&
           r.width() > 0 && r.height() > 0;
}

// Separable Gaussian weights for a standard deviation in cells; empty when too small to matter.
void makeKernel(double sigma, std::vector<float>& kernel) {
    kernel.clear();
    if (!(sigma >= 0.2)) return;
    const int reach = static_cast<int>(std::ceil(3 * sigma));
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

// The horizontal pass: each of `rows` rows of `width` cells convolved with the kernel
// (zero outside the row).
void blurRows(const float* in, float* out, int rows, int width, const std::vector<float>& kernel) {
    const int reach = static_cast<int>(kernel.size() / 2);
    runInBands(rows, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const float* src = in + static_cast<size_t>(row) * width * 4;
            float* dst = out + static_cast<size_t>(row) * width * 4;
            for (int i = 0; i < width; ++i) {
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
    }, static_cast<double>(width) * kernel.size());
}

// The vertical pass: each output row is a weighted sum of whole input rows, so the
// inner loop runs along contiguous memory.
void blurColumns(const float* in, float* out, int rows, int width, const std::vector<float>& kernel) {
    const int reach = static_cast<int>(kernel.size() / 2);
    const size_t rowFloats = static_cast<size_t>(width) * 4;
    runInBands(rows, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            float* dst = out + row * rowFloats;
            std::fill(dst, dst + rowFloats, 0.f);
            const int lo = std::max(0, row - reach);
            const int hi = std::min(rows - 1, row + reach);
            for (int k = lo; k <= hi; ++k) {
                const float w = kernel[k - row + reach];
                const float* src = in + k * rowFloats;
                for (size_t i = 0; i < rowFloats; ++i) dst[i] += w * src[i];
            }
        }
    }, static_cast<double>(width) * kernel.size());
}

}  // namespace

ReducedImage ImageBlur::blurPlaced(const QImage& sourceImage, const QRectF& placed, const QRectF& region,
                                   double radius) {
    if (sourceImage.isNull() || !isUsable(placed) || !isUsable(region)) return {};
    const QImage source =
        sourceImage.format() == kCompositeFormat ? sourceImage : sourceImage.convertToFormat(kCompositeFormat);
    if (!(radius > 0) || !std::isfinite(radius)) radius = 0;

    // The grid: cells of `cell` pixels over the region, and a margin of cells around it
    // that holds what the kernel reaches from outside the region.
    const bool reduced = radius >= kFullResolutionBelow;
    const double cell = reduced ? radius / kCellsPerRadius : 1.0;
    const int cellsX = static_cast<int>(std::clamp(std::ceil(region.width() / cell), 1.0, kMaxGridSide));
    const int cellsY = static_cast<int>(std::clamp(std::ceil(region.height() / cell), 1.0, kMaxGridSide));
    const double cellW = region.width() / cellsX;
    const double cellH = region.height() / cellsY;
    // At least one cell: the image handed out keeps one cell beyond the region on every
    // side, so that its enlargement interpolates up to the region's edges.
    const int marginX = radius > 0 ? static_cast<int>(std::ceil(3 * radius / cellW)) + 1 : 1;
    const int marginY = radius > 0 ? static_cast<int>(std::ceil(3 * radius / cellH)) + 1 : 1;
    const int gridW = cellsX + 2 * marginX;
    const int gridH = cellsY + 2 * marginY;
    const double gridX = region.x() - marginX * cellW;
    const double gridY = region.y() - marginY * cellH;

    // Area weights: the share of each grid cell that each source pixel covers.
    auto makeTaps = [](std::vector<Tap>& taps, int pixels, double start, double pixelSize, double gridStart,
                       double cellSize, int cells) {
        taps.clear();
        for (int p = 0; p < pixels; ++p) {
            const double a = (start + p * pixelSize - gridStart) / cellSize;
            const double b = (start + (p + 1) * pixelSize - gridStart) / cellSize;
            const int first = std::max(0, static_cast<int>(std::floor(a)));
            const int last = std::min(cells, static_cast<int>(std::ceil(b)));
            for (int c = first; c < last; ++c) {
                const double w = std::min(b, c + 1.0) - std::max(a, static_cast<double>(c));
                if (w > 0) taps.push_back({p, c, static_cast<float>(w)});
            }
        }
    };
    makeTaps(columnTaps_, source.width(), placed.x(), placed.width() / source.width(), gridX, cellW, gridW);
    makeTaps(rowTaps_, source.height(), placed.y(), placed.height() / source.height(), gridY, cellH, gridH);

    grid_.assign(static_cast<size_t>(gridW) * gridH * 4, 0.f);
    if (!columnTaps_.empty() && !rowTaps_.empty()) {
        // Vertical first, over whole source rows (contiguous, so it vectorises): each grid
        // row sums the source rows that cover it, at the source's width. The taps run in
        // cell order, so each band of grid rows owns a run of them.
        const int sourceW = source.width();
        // Each grid row is written by its first tap and added to by the rest; rows no
        // tap reaches are cleared. So the buffer is not cleared as a whole every frame.
        rows_.resize(static_cast<size_t>(gridH) * sourceW * 4);
        runInBands(gridH, [&](int begin, int end) {
            auto t = std::lower_bound(rowTaps_.begin(), rowTaps_.end(), begin,
                                      [](const Tap& tap, int cellRow) { return tap.to < cellRow; });
            int nextRow = begin;  // the first grid row not yet written
            for (; t != rowTaps_.end() && t->to < end; ++t) {
                const uchar* in = source.constScanLine(t->from);  // B G R A bytes
                float* out = rows_.data() + static_cast<size_t>(t->to) * sourceW * 4;
                const float w = t->weight;
                if (t->to >= nextRow) {
                    std::fill(rows_.data() + static_cast<size_t>(nextRow) * sourceW * 4, out, 0.f);
                    for (int i = 0; i < sourceW * 4; ++i) out[i] = w * static_cast<float>(in[i]);
                    nextRow = t->to + 1;
                } else {
                    for (int i = 0; i < sourceW * 4; ++i) out[i] += w * static_cast<float>(in[i]);
                }
            }
            std::fill(rows_.data() + static_cast<size_t>(nextRow) * sourceW * 4,
                      rows_.data() + static_cast<size_t>(end) * sourceW * 4, 0.f);
        }, static_cast<double>(rowTaps_.size()) / gridH * sourceW * 4);
        // Horizontal: each grid cell sums the columns that cover it, in registers.
        runInBands(gridH, [&](int begin, int end) {
            for (int r = begin; r < end; ++r) {
                const float* in = rows_.data() + static_cast<size_t>(r) * sourceW * 4;
                float* out = grid_.data() + static_cast<size_t>(r) * gridW * 4;
                float acc[4] = {0, 0, 0, 0};
                int cell = columnTaps_.front().to;
                for (const Tap& t : columnTaps_) {
                    if (t.to != cell) {
                        float* o = out + cell * 4;
                        o[0] = acc[0], o[1] = acc[1], o[2] = acc[2], o[3] = acc[3];
                        acc[0] = acc[1] = acc[2] = acc[3] = 0;
                        cell = t.to;
                    }
                    const float* px = in + t.from * 4;
                    acc[0] += t.weight * px[0];
                    acc[1] += t.weight * px[1];
                    acc[2] += t.weight * px[2];
                    acc[3] += t.weight * px[3];
                }
                float* o = out + cell * 4;
                o[0] = acc[0], o[1] = acc[1], o[2] = acc[2], o[3] = acc[3];
            }
        }, static_cast<double>(columnTaps_.size()) * 4);
    }

    // The Gaussian on the grid, less what the cell averaging (a box one cell wide,
    // variance w^2/12) and the bilinear enlargement (a tent, variance w^2/6) add.
    if (radius > 0) {
        auto sigmaCells = [&](double w) {
            const double added = w * w / 12 + (reduced ? w * w / 6 : 0);
            return std::sqrt(std::max(0.0, radius * radius - added)) / w;
        };
        pass_.resize(grid_.size());
        makeKernel(sigmaCells(cellW), kernel_);
        if (!kernel_.empty()) {
            blurRows(grid_.data(), pass_.data(), gridH, gridW, kernel_);
            grid_.swap(pass_);
        }
        makeKernel(sigmaCells(cellH), kernel_);
        if (!kernel_.empty()) {
            blurColumns(grid_.data(), pass_.data(), gridH, gridW, kernel_);
            grid_.swap(pass_);
        }
    }

    QImage out(cellsX + 2, cellsY + 2, kCompositeFormat);
    if (out.isNull()) return {};
    runInBands(cellsY + 2, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float* in = grid_.data() + (static_cast<size_t>(y + marginY - 1) * gridW + marginX - 1) * 4;
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < cellsX + 2; ++x, in += 4) {
                // The grid holds the bytes' order, B G R A.
                const int a = std::clamp(static_cast<int>(std::lround(in[3])), 0, 255);
                auto channel = [a](float v) { return std::clamp(static_cast<int>(std::lround(v)), 0, a); };
                line[x] = qRgba(channel(in[2]), channel(in[1]), channel(in[0]), a);
            }
        }
    }, (cellsX + 2) * 8.0);
    return {out, region.adjusted(-cellW, -cellH, cellW, cellH)};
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
