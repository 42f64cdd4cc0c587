#include "export_ui/output_size_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/output_settings.h"

ResolutionOption highlightedResolution(double storedWidth) {
    if (storedWidth >= 3840) return ResolutionOption::uhd;
    if (storedWidth >= 2560) return ResolutionOption::qhd;
    return ResolutionOption::fhd;
}

std::optional<ResolutionOption> resolutionOptionFromRawValue(const QString& raw) {
    for (const auto& preset : kResolutionPresets) {
        if (raw == QLatin1String(preset.rawValue)) return preset.option;
    }
    return std::nullopt;
}

std::optional<std::int64_t> parseWholeNumber(const QString& text) {
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    // Accumulate as a negative number so that the smallest 64-bit value fits.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        const int digit = c.unicode() - '0';
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == kMin) return std::nullopt;
        value = -value;
    }
    return value;
}

double sourceAspect(Size source) {
    const double aspect = source.width / source.height;
    if (!std::isfinite(aspect) || !(aspect > 0)) return 16.0 / 9.0;
    return aspect;
}

namespace {

double evenUp(double value) { return std::fmod(value, 2.0) != 0 ? value + 1 : value; }

}  // namespace

namespace {

// A derived side as the export can write it: even, at least 2 and at most
// OutputSettings::kMaxDimension. Over the limit, the derived side is the limit
// and the typed side follows it back through the aspect ratio.
Size limitDerived(double typed, double derived, double typedPerDerived, bool typedIsWidth) {
    if (derived > OutputSettings::kMaxDimension) {
        derived = OutputSettings::kMaxDimension;
        typed = std::max(2.0, evenUp(std::round(typedPerDerived * derived)));
    }
    derived = std::max(2.0, derived);
    return typedIsWidth ? Size{typed, derived} : Size{derived, typed};
}

}  // namespace

std::optional<double> typedSide(const QString& text, double limit) {
    const auto value = parseWholeNumber(text);
    if (!value || *value < 1) return std::nullopt;
    return double(*value) > limit ? limit : evenUp(double(*value));
}

std::optional<Size> sizeForTypedWidth(const QString& text, Size source) {
    const auto w = typedSide(text, kMaxTypedWidth);
    if (!w) return std::nullopt;
    const double aspect = sourceAspect(source);
    const double h = evenUp(std::round(*w / aspect));
    return limitDerived(*w, h, aspect, true);
}

std::optional<Size> sizeForTypedHeight(const QString& text, Size source) {
    const auto h = typedSide(text, kMaxTypedHeight);
    if (!h) return std::nullopt;
    const double aspect = sourceAspect(source);
    const double w = evenUp(std::round(aspect * *h));
    return limitDerived(*h, w, 1 / aspect, false);
}

std::optional<int> fpsForTypedText(const QString& text) {
    const auto value = parseWholeNumber(text);
    if (!value || *value < 1) return std::nullopt;
    return int(std::min<std::int64_t>(*value, kMaxTypedFps));
}

QString wholeNumberText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    const double whole = std::round(value);
    // Past what a 64-bit integer holds (a hand-edited size), the digits of the double
    // itself: llround has no answer there.
    if (std::fabs(whole) >= 0x1p63) return QString::number(whole, 'f', 0);
    // -0 reads as 0.
    return QString::number(static_cast<long long>(whole));
}
