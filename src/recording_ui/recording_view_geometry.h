// Pure layout and text rules of the recording screen: the elapsed-time text,
// the widths of the source cards, the window grid's columns, a thumbnail fitted
// into its box, and when Record may be pressed. No widgets; tested with tables.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

class RecordingViewModel;

namespace RecordingGeometry {

inline constexpr double kDisplayCardMaxWidth = 360;
inline constexpr double kDisplayRowPadding = 24;
inline constexpr double kDisplayRowSpacing = 12;
inline constexpr double kWindowColumnMinWidth = 340;
inline constexpr double kWindowGridSpacing = 14;
inline constexpr double kWindowGridPadding = 24;
inline constexpr double kWindowThumbnailHeight = 220;
// From the screen's bottom edge to the control bar's visible bottom edge.
inline constexpr int kControlBarBottomSpace = 28;

// "%02d:%02d.%d" of whole minutes, seconds and tenths, each truncated; minutes
// are not wrapped into hours (6000 s is "100:00.0"). A time that clockTime reads
// as zero shows "00:00.0".
QString formatElapsed(double seconds);

// The width of each of `count` display cards sharing a row `rowWidth` wide
// (24 px padding at both ends, 12 px between cards), at most 360.
double displayCardWidth(int count, double rowWidth);

// The window grid's columns in an area `areaWidth` wide: as many of at least
// 340 px (14 px apart, 24 px padding at both ends) as fit, at least one.
int windowGridColumns(double areaWidth);
// The width of one column for `columns` columns in `areaWidth`.
double windowColumnWidth(int columns, double areaWidth);

// `image` scaled to fit `box` with its aspect ratio kept, centred.
QRectF fittedRect(const QSizeF& image, const QRectF& box);

// Record is enabled only while nothing counts down, starts or stops, and the
// source list of the current mode holds an entry.
bool isRecordEnabled(const RecordingViewModel& viewModel);

}  // namespace RecordingGeometry
