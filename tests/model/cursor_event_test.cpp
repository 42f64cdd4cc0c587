/*
 * Checks CursorEvent's JSON coding: the exact text toJson writes, with keyCharacter and
 * keyModifiers written only when set; each event type's stored string in both directions;
 * DecodingError on malformed fields; and null optionals read as absent. It also checks
 * CursorImageInfo's guards on image size and hotspot position, and the file name of a cursor
 * image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/cursor_event.h"
#include "model/recording_folder_layout.h"

TEST(CursorEvent, OptionalKeyFieldsAreWrittenOnlyWhenPresent) {
    struct Case {
        const char* name;
        CursorEvent event;
        const char* json;
    };
    // Whole-number doubles are written with ".0", and 0x100000 appears as its decimal 1048576. The
    // key order is fixed, since the expected strings are compared as text.
    const Case cases[] = {
        {"move",
         {1.5, 10, 20, CursorEventType::move, 2, std::nullopt, std::nullopt},
         R"({"timestamp":1.5,"x":10.0,"y":20.0,"eventType":"move","cursorImageId":2})"},
        {"key with modifiers",
         {2, 0, 0, CursorEventType::keyDown, 0, "/", 0x100000},
         R"({"timestamp":2.0,"x":0.0,"y":0.0,"eventType":"keyDown","cursorImageId":0,"keyCharacter":"/","keyModifiers":1048576})"},
        {"key without modifiers",
         {2, 0, 0, CursorEventType::keyDown, 0, "a", std::nullopt},
         R"({"timestamp":2.0,"x":0.0,"y":0.0,"eventType":"keyDown","cursorImageId":0,"keyCharacter":"a"})"},
    };
    for (const Case& c : cases) {
        // Comparing dumped text checks key order and number formatting as well as values; the next
        // line parses the same text and expects the original event back.
        EXPECT_EQ(toJson(c.event).dump(), c.json) << c.name;
        EXPECT_EQ(cursorEventFromJson(Json::parse(c.json)), c.event) << c.name;
    }
}

TEST(CursorEvent, EveryTypeRoundTripsThroughItsStoredString) {
    const std::vector<std::pair<CursorEventType, std::string>> expected = {
        {CursorEventType::move, "move"},
        {CursorEventType::leftClick, "leftClick"},
        {CursorEventType::rightClick, "rightClick"},
        {CursorEventType::scroll, "scroll"},
        {CursorEventType::leftMouseDown, "leftMouseDown"},
        {CursorEventType::leftMouseUp, "leftMouseUp"},
        {CursorEventType::keyDown, "keyDown"},
    };
    for (const auto& [type, text] : expected) {
        CursorEvent event;
        event.eventType = type;
        // Only eventType is set, so the other fields keep the defaults of CursorEvent{}.
        Json json = toJson(event);
        EXPECT_EQ(json["eventType"], text);
        EXPECT_EQ(cursorEventFromJson(json).eventType, type) << text;
    }
}

TEST(CursorEvent, MalformedEventsFail) {
    const char* base = R"({"timestamp":1,"x":2,"y":3,"eventType":"move","cursorImageId":0)";
    struct Case {
        const char* name;
        std::string json;
    };
    // Each case breaks one rule: stored type strings are case-sensitive, required keys can be
    // neither missing nor null, integers take no fraction, numbers are not read from strings,
    // modifiers cannot be negative, and keyCharacter must be a string.
    const Case cases[] = {
        {"unknown type", R"({"timestamp":1,"x":2,"y":3,"eventType":"doubleClick","cursorImageId":0})"},
        {"case of the stored string", R"({"timestamp":1,"x":2,"y":3,"eventType":"Move","cursorImageId":0})"},
        {"missing x", R"({"timestamp":1,"y":3,"eventType":"move","cursorImageId":0})"},
        {"null timestamp", R"({"timestamp":null,"x":2,"y":3,"eventType":"move","cursorImageId":0})"},
        {"fractional image id", R"({"timestamp":1,"x":2,"y":3,"eventType":"move","cursorImageId":0.5})"},
        {"string number", R"({"timestamp":"1","x":2,"y":3,"eventType":"move","cursorImageId":0})"},
        {"negative modifiers", std::string(base) + R"(,"keyModifiers":-1})"},
        {"fractional modifiers", std::string(base) + R"(,"keyModifiers":1.5})"},
        {"numeric key character", std::string(base) + R"(,"keyCharacter":65})"},
    };
    // A malformed event must throw DecodingError rather than decode to a default value.
    for (const Case& c : cases) EXPECT_THROW(cursorEventFromJson(Json::parse(c.json)), DecodingError) << c.name;
}

TEST(CursorEvent, NullOptionalsReadAsAbsentAndUnknownKeysAreIgnored) {
    CursorEvent event = cursorEventFromJson(Json::parse(
        R"({"extra":[1],"timestamp":1,"x":2,"y":3,"eventType":"scroll","cursorImageId":4,"keyCharacter":null,"keyModifiers":null})"));
    // The unknown "extra" key is skipped, and null keyCharacter and keyModifiers decode the same
    // as absent ones.
    EXPECT_EQ(event, (CursorEvent{1, 2, 3, CursorEventType::scroll, 4, std::nullopt, std::nullopt}));
}

TEST(CursorImageInfo, DrawableSizeGuardsAllocation) {
    struct Case {
        double width, height;
        bool drawable;
    };
    // Zero or negative sides, NaN and 1e9 are refused while 4096×4096 passes, so the size limit
    // lies between 4096 and 1e9 on a side.
    const Case cases[] = {{24, 24, true},   {0, 24, false},     {24, -1, false},
                          {1e9, 24, false}, {4096, 4096, true}, {std::nan(""), 24, false}};
    for (const Case& c : cases)
        EXPECT_EQ((CursorImageInfo{0, 0, c.width, c.height}.hasDrawableSize()), c.drawable)
            << c.width << "x" << c.height;
    // Image id 3 names the file "cursor_3.png".
    EXPECT_EQ(cursorImageFileName(3), "cursor_3.png");
}

TEST(CursorImageInfo, HotspotOnTheImageIncludesItsEdges) {
    struct Case {
        double x, y;
        bool onImage;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Both edges count as on the image, so 0 and 48 pass on a 48×48 image while 48.01 and -0.01
    // fail. NaN, infinities and huge values fail as well.
    const Case cases[] = {{0, 0, true},     {48, 48, true},   {47.5, 0.5, true}, {48.01, 4, false}, {4, -0.01, false},
                          {1e10, 4, false}, {4, -3e9, false}, {nan, 4, false},   {4, inf, false},   {-inf, 4, false}};
    for (const Case& c : cases)
        EXPECT_EQ((CursorImageInfo{c.x, c.y, 48, 48}.hasHotspotOnImage()), c.onImage) << c.x << ", " << c.y;
}
