// One recorded input sample of a recording (cursor movement, mouse button, scroll
// or key press) and the description of one captured cursor image. The cursor
// tracker builds them, metadata.json stores them, the renderers consume them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/json_coding.h"
#include "model/optional_text.h"

enum class CursorEventType { move, leftClick, rightClick, scroll, leftMouseDown, leftMouseUp, keyDown };

// Stored strings, in case order; used for both reading and writing.
inline constexpr EnumTable<CursorEventType, 7> kCursorEventTypeStrings{{
    {CursorEventType::move, "move"},
    {CursorEventType::leftClick, "leftClick"},
    {CursorEventType::rightClick, "rightClick"},
    {CursorEventType::scroll, "scroll"},
    {CursorEventType::leftMouseDown, "leftMouseDown"},
    {CursorEventType::leftMouseUp, "leftMouseUp"},
    {CursorEventType::keyDown, "keyDown"},
}};

std::string_view storedString(CursorEventType type);

struct CursorEvent {
    double timestamp = 0;  // seconds since the tracking start
    double x = 0;          // points from the captured area's left edge
    double y = 0;          // points from the captured area's top edge (top-left origin)
    CursorEventType eventType = CursorEventType::move;
    int cursorImageId = 0;                      // index into the recording's cursor images
    OptionalText keyCharacter;                  // key presses only
    std::optional<std::uint64_t> keyModifiers;  // key presses with modifiers only

    bool operator==(const CursorEvent&) const = default;
};
// A recording holds millions of events, in several copies (the editor's project,
// the preview's and the export's cursor tracks): each costs this much.
static_assert(sizeof(CursorEvent) <= 56);

// One captured cursor image: hotspot from its top-left corner and size, in points.
// Image number i is stored in the recording folder as cursorImageFileName(i).
struct CursorImageInfo {
    double hotspotX = 0;
    double hotspotY = 0;
    double width = 0;
    double height = 0;
    // False for a description in metadata.json that could not be read: it keeps its
    // image's number, with no values, and the pointer is drawn as the arrow wherever
    // that image was in use. Not stored.
    bool isReadable = true;

    // A description that could not be read, in its image's place.
    static CursorImageInfo unreadable() {
        CursorImageInfo info;
        info.isReadable = false;
        return info;
    }

    // Largest side, in points, that a cursor image may have and still be drawn.
    static constexpr double kMaxDrawableSide = 4096;

    // True when the stored size is positive, finite and at most kMaxDrawableSide on
    // each side, so a renderer may allocate an image of it; the stored values stay
    // as they were read.
    bool hasDrawableSize() const;

    // True when the hotspot lies on the image: 0 to width across, 0 to height down
    // (so never for a non-finite value). Reading a description of a drawable size
    // whose hotspot does not, throws: the image would be drawn off the pointer.
    bool hasHotspotOnImage() const;

    bool operator==(const CursorImageInfo&) const = default;
};

Json toJson(const CursorEvent& event);
CursorEvent cursorEventFromJson(const Json& json);  // throws DecodingError
Json toJson(const CursorImageInfo& info);
// Throws DecodingError, also for a drawable size whose hotspot is off the image.
CursorImageInfo cursorImageInfoFromJson(const Json& json);
