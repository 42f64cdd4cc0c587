#include "model/cursor_event.h"

#include <cmath>

std::string_view storedString(CursorEventType type) { return enumString(type, kCursorEventTypeStrings); }

bool CursorImageInfo::hasDrawableSize() const {
    // The comparisons are false for NaN, so a NaN side is not drawable either.
    return width > 0 && height > 0 && width <= kMaxDrawableSide && height <= kMaxDrawableSide;
}

std::string cursorImageFileName(int cursorImageId) { return "cursor_" + std::to_string(cursorImageId) + ".png"; }

// An unsigned integer: a negative number or a fractional part is rejected.
static std::uint64_t decodeUnsigned(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) throw DecodingError("expected an unsigned integer");
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d >= 18446744073709551616.0)
            throw DecodingError("expected an unsigned integer");
        return static_cast<std::uint64_t>(d);
    }
    throw DecodingError("expected an unsigned integer");
}

Json toJson(const CursorEvent& event) {
    Json json = Json::object();
    json["timestamp"] = event.timestamp;
    json["x"] = event.x;
    json["y"] = event.y;
    json["eventType"] = storedString(event.eventType);
    json["cursorImageId"] = event.cursorImageId;
    if (event.keyCharacter) json["keyCharacter"] = *event.keyCharacter;
    if (event.keyModifiers) json["keyModifiers"] = *event.keyModifiers;
    return json;
}

CursorEvent cursorEventFromJson(const Json& json) {
    CursorEvent event;
    event.timestamp = read<double>(json, "timestamp");
    event.x = read<double>(json, "x");
    event.y = read<double>(json, "y");
    event.eventType = readEnum(json, "eventType", kCursorEventTypeStrings);
    event.cursorImageId = read<int>(json, "cursorImageId");
    event.keyCharacter = readOptional<std::string>(json, "keyCharacter");
    if (const Json* modifiers = optionalKey(json, "keyModifiers")) {
        try {
            event.keyModifiers = decodeUnsigned(*modifiers);
        } catch (const DecodingError& e) {
            throw DecodingError(std::string("keyModifiers: ") + e.what());
        }
    }
    return event;
}

Json toJson(const CursorImageInfo& info) {
    Json json = Json::object();
    json["hotspotX"] = info.hotspotX;
    json["hotspotY"] = info.hotspotY;
    json["width"] = info.width;
    json["height"] = info.height;
    return json;
}

CursorImageInfo cursorImageInfoFromJson(const Json& json) {
    CursorImageInfo info;
    info.hotspotX = read<double>(json, "hotspotX");
    info.hotspotY = read<double>(json, "hotspotY");
    info.width = read<double>(json, "width");
    info.height = read<double>(json, "height");
    return info;
}
