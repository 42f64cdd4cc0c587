/*
 * Turns doubles into debug-log text: the shortest form that reads back the same, or two fixed
 * decimals.
 */
#include "export/log_number.h"

#include <charconv>
#include <cmath>
#include <cstdio>

std::string logNumber(double value) {
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc()) {
        return "nan";
    }
    std::string s(text, end);
    // Only finite whole numbers lack both marks, so 60 becomes "60.0"; inf and nan stay bare.
    if (std::isfinite(value) && s.find_first_of(".e") == std::string::npos) {
        s += ".0";
    }
    return s;
}

std::string logFixed2(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}
