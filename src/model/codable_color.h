// A colour as four components in 0…1, as the settings groups and the background
// presets store it. Nothing clamps the stored components; clamped() does for drawing.
#pragma once

#include "model/checked_number.h"
#include "model/json_coding.h"

struct CodableColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // Every component limited to 0…1, a component that is not a number read as 0.
    CodableColor clamped() const {
        return {checkedNumber(red, 0, 1, 0), checkedNumber(green, 0, 1, 0), checkedNumber(blue, 0, 1, 0),
                checkedNumber(alpha, 0, 1, 0)};
    }

    bool operator==(const CodableColor&) const = default;
};

inline Json toJson(const CodableColor& c) {
    return Json{{"red", c.red}, {"green", c.green}, {"blue", c.blue}, {"alpha", c.alpha}};
}

// All four keys are required.
inline CodableColor codableColorFromJson(const Json& json) {
    requireObject(json);
    return {read<double>(json, "red"), read<double>(json, "green"), read<double>(json, "blue"),
            read<double>(json, "alpha")};
}

template <>
inline CodableColor decodeValue<CodableColor>(const Json& v) {
    return codableColorFromJson(v);
}
