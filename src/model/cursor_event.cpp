#include "model/cursor_event.h"

#include <cmath>

#include "model/field_table.h"

std::string_view storedString(CursorEventType type) { return enumString(type, kCursorEventTypeStrings); }

bool CursorImageInfo::hasDrawableSize() const {
    // The comparisons are false for NaN, so a NaN side is not drawable either.
    return width > 0 && height > 0 && width <= kMaxDrawableSide && height <= kMaxDrawableSide;
}

bool CursorImageInfo::hasHotspotOnImage() const {
    // False for NaN as well.
    return hotspotX >= 0 && hotspotX <= width && hotspotY >= 0 && hotspotY <= height;
}

namespace {

// Key modifiers: an unsigned integer; a negative number or a fractional part is rejected.
struct KeyModifiersCodec {
    template <typename T>
    Json encode(const T& modifiers) const {
        return Json(modifiers);
    }
    template <typename V>
    V decode(const Json& value) const {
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
};

}  // namespace

// A key press's label and modifiers are written only when it has them.
static constexpr auto kCursorEventFields =
    fieldTable(field("timestamp", &CursorEvent::timestamp), field("x", &CursorEvent::x), field("y", &CursorEvent::y),
               field("eventType", &CursorEvent::eventType, kCursorEventTypeStrings),
               field("cursorImageId", &CursorEvent::cursorImageId), field("keyCharacter", &CursorEvent::keyCharacter),
               field("keyModifiers", &CursorEvent::keyModifiers, KeyModifiersCodec{}));

static constexpr auto kCursorImageInfoFields =
    fieldTable(field("hotspotX", &CursorImageInfo::hotspotX), field("hotspotY", &CursorImageInfo::hotspotY),
               field("width", &CursorImageInfo::width), field("height", &CursorImageInfo::height));

Json toJson(const CursorEvent& event) { return kCursorEventFields.write(event); }

CursorEvent cursorEventFromJson(const Json& json) { return kCursorEventFields.read(json); }

Json toJson(const CursorImageInfo& info) { return kCursorImageInfoFields.write(info); }

CursorImageInfo cursorImageInfoFromJson(const Json& json) {
    CursorImageInfo info = kCursorImageInfoFields.read(json);
    // Sizes out of the drawable range are kept as stored (the renderers draw such an
    // image at its file's size, with its hotspot at the corner); a drawable one's
    // hotspot must lie on it.
    if (info.hasDrawableSize() && !info.hasHotspotOnImage()) {
        throw DecodingError(info.hotspotX >= 0 && info.hotspotX <= info.width ? "hotspotY: off the image's height"
                                                                              : "hotspotX: off the image's width");
    }
    return info;
}
