/*
 * Pure helpers for the recording screen: formatting elapsed time, sizing the display cards and the
 * window grid, fitting a thumbnail into a box, and deciding whether Record may be pressed.
 */
#include "recording_ui/recording_view_geometry.h"

#include <algorithm>
#include <cmath>

#include "recording/recording_view_model.h"
#include "support/clock_time.h"

namespace RecordingGeometry {

QString formatElapsed(double seconds) { return QString::fromStdString(elapsedText(seconds)); }

// The row width, minus padding on both sides and the gaps between cards, is shared equally and
// clamped to the range from 0 to the card maximum. A count of 0 or less gives 0.
double displayCardWidth(int count, double rowWidth) {
    if (count <= 0) return 0;
    const double available = rowWidth - 2 * kDisplayRowPadding - kDisplayRowSpacing * (count - 1);
    return std::clamp(available / count, 0.0, kDisplayCardMaxWidth);
}

int windowGridColumns(double areaWidth) {
    const double available = areaWidth - 2 * kWindowGridPadding;
    // n columns fit when n·min + (n−1)·spacing ≤ available; adding one spacing to both sides gives
    // n·(min + spacing) ≤ available + spacing, which is what the floor solves. The result is never
    // below 1, even in a narrow area.
    const int columns =
        static_cast<int>(std::floor((available + kWindowGridSpacing) / (kWindowColumnMinWidth + kWindowGridSpacing)));
    return std::max(1, columns);
}

double windowColumnWidth(int columns, double areaWidth) {
    // The floor of 1 prevents division by zero, and std::max keeps the width from going negative.
    columns = std::max(1, columns);
    const double available = areaWidth - 2 * kWindowGridPadding - kWindowGridSpacing * (columns - 1);
    return std::max(0.0, available / columns);
}

QRectF fittedRect(const QSizeF& image, const QRectF& box) {
    if (image.isEmpty() || box.isEmpty()) return {};
    // The smaller ratio keeps the whole image inside the box. For example, 1920×1080 in a 400×300
    // box gives a scale of min(0.208, 0.278) = 0.208, a size of 400×225, and a margin of 37.5
    // above and below. An empty image or box gives a null rect.
    const double scale = std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    return {box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height()};
}

bool isRecordEnabled(const RecordingViewModel& viewModel) {
    // Record is disabled whenever any phase is in progress; otherwise it needs at least one source
    // of the current capture mode.
    if (viewModel.isCountingDown() || viewModel.isStarting() || viewModel.isStopping() || viewModel.isRecording()) {
        return false;
    }
    return viewModel.captureMode() == CaptureMode::display ? !viewModel.availableDisplays().empty()
                                                           : !viewModel.availableWindows().empty();
}

}  // namespace RecordingGeometry
