// The rules of the export settings panel as plain functions: which size and frame-rate
// choice is highlighted, how a typed number is read, and what a typed width, height
// or frame rate writes into the project's OutputSettings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QString>

#include "model/geometry.h"

enum class ResolutionOption { fhd, qhd, uhd };

struct ResolutionPreset {
    ResolutionOption option;
    const char* rawValue;  // the button's label
    double width;
    double height;
};
inline constexpr std::array<ResolutionPreset, 3> kResolutionPresets{{
    {ResolutionOption::fhd, "1080p", 1920, 1080},
    {ResolutionOption::qhd, "1440p", 2560, 1440},
    {ResolutionOption::uhd, "4K", 3840, 2160},
}};
inline constexpr std::array<int, 2> kFrameRatePresets{30, 60};

inline constexpr double kMaxTypedWidth = 7680;
inline constexpr double kMaxTypedHeight = 4320;
inline constexpr int kMaxTypedFps = 120;

// The preset a stored width falls into: 3840 and up "4K", 2560 and up "1440p",
// everything else "1080p".
ResolutionOption highlightedResolution(double storedWidth);
// The option of a raw value ("1080p", "1440p", "4K"); none for any other text.
std::optional<ResolutionOption> resolutionOptionFromRawValue(const QString& raw);

// A base-10 integer: optional sign, one or more ASCII digits, nothing else, within
// a signed 64-bit integer.
std::optional<std::int64_t> parseWholeNumber(const QString& text);

// width ÷ height of the source; a non-positive or non-finite result counts as 16:9.
double sourceAspect(Size sourceVideoSize);

// The side a typed text asks for before the other side is derived: none for an
// empty, non-numeric or below-1 text; else the value limited to `limit` and made even.
std::optional<double> typedSide(const QString& text, double limit);

// The size a typed width writes: none for an empty, non-numeric or below-1 text;
// the width limited to 7680 and made even, the height from the source aspect,
// rounded half away from zero and made even. The derived height stays within what
// the export writes (2…8192); past 8192 the width shrinks with it, keeping the aspect.
std::optional<Size> sizeForTypedWidth(const QString& text, Size sourceVideoSize);
// The mirror image for a typed height (limited to 4320); the derived width likewise
// stays within 2…8192.
std::optional<Size> sizeForTypedHeight(const QString& text, Size sourceVideoSize);
// The frame rate a typed text writes: none for an empty, non-numeric or below-1
// text, else the value limited to 120.
std::optional<int> fpsForTypedText(const QString& text);

// A whole number of pixels or frames as plain digits (rounded half away from zero;
// "0" for a value that is not a number).
QString wholeNumberText(double value);
