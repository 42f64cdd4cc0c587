/*
 * Checks ZoomKeyframe's JSON reading and writing, the centre-or-rectangle form of a waypoint, the
 * easing curves and their stored names, and keyframesHeldToMedia. Readers throw DecodingError on
 * malformed input, and writers emit every key in fixed order with numbers as doubles, so whole
 * texts can be compared. keyframeJson gives the smallest valid keyframe around a fixed id, and
 * callers splice extra keys before its closing brace.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

#include "model/zoom_keyframe.h"

namespace {

// Fixed ids let expected JSON text be written out in full.
const char* kKeyframeId = "8F2C1D3A-1B2C-4D5E-9F00-112233445566";
const char* kPointId = "0A0B0C0D-0E0F-4101-8213-141516171819";

Uuid uuid(const char* text) { return Uuid::parse(text).value(); }

// extra must begin with a comma, since it follows the last key.
std::string keyframeJson(const std::string& extra) {
    return std::string(R"({"id":")") + kKeyframeId +
           R"(","timestamp":2,"rect":[[100,200],[960,540]],"transitionDuration":0.5,"easingType":"Linear")" + extra +
           "}";
}

}  // namespace

// A missing endTime reads as -1 and absent lists as empty. Writing emits all eight keys in order,
// with 2 written as 2.0.
TEST(ZoomKeyframe, MinimalObjectReadsDefaultsAndWritesAllEightKeys) {
    ZoomKeyframe k = zoomKeyframeFromJson(Json::parse(keyframeJson("")));
    EXPECT_EQ(k.id, uuid(kKeyframeId));
    EXPECT_EQ(k.timestamp, 2);
    EXPECT_EQ(k.endTime, -1);
    EXPECT_EQ(k.rect, Rect(100, 200, 960, 540));
    EXPECT_TRUE(k.waypoints.empty());
    EXPECT_TRUE(k.zoomCurve.empty());
    EXPECT_EQ(k.transitionDuration, 0.5);
    EXPECT_EQ(k.easingType, EasingType::linear);
    EXPECT_EQ(toJson(k).dump(), std::string(R"({"id":")") + kKeyframeId +
                                    R"(","timestamp":2.0,"endTime":-1.0,"rect":[[100.0,200.0],[960.0,540.0]],)"
                                    R"("waypoints":[],"zoomCurve":[],"transitionDuration":0.5,"easingType":"Linear"})");
}

// Checks both directions: from the Json value, and from its dumped text parsed again.
TEST(ZoomKeyframe, FullKeyframeRoundTripsInKeyOrder) {
    ZoomKeyframe k;
    k.id = uuid(kKeyframeId);
    k.timestamp = 1;
    k.endTime = 5.5;
    k.rect = Rect(10, 20, 300, 200);
    k.waypoints = {{1.5, 100, 120}, {3, 50, 60}};
    k.zoomCurve = {{uuid(kPointId), 2, 1.75}};
    k.transitionDuration = 0.25;
    k.easingType = EasingType::easeInOut;
    Json json = toJson(k);
    EXPECT_EQ(
        json.dump(),
        std::string(R"({"id":")") + kKeyframeId +
            R"(","timestamp":1.0,"endTime":5.5,"rect":[[10.0,20.0],[300.0,200.0]],)"
            R"("waypoints":[{"time":1.5,"centerX":100.0,"centerY":120.0},{"time":3.0,"centerX":50.0,"centerY":60.0}],)"
            R"("zoomCurve":[{"id":")" +
            kPointId + R"(","time":2.0,"zoomLevel":1.75}],"transitionDuration":0.25,"easingType":"Ease In-Out"})");
    EXPECT_EQ(zoomKeyframeFromJson(json), k);
    // The compact text reads back to the same keyframe.
    EXPECT_EQ(zoomKeyframeFromJson(Json::parse(json.dump())), k);
}

// The centre is read only when centerX is present and not null and centerY is also present.
// Otherwise it is the middle of the legacy rectangle, for example (100 + 50/2, 200 + 40/2) = (125,
// 220), or (75, 80) for a negative size. A centerY without centerX is never read, so "ten" raises
// no error.
TEST(ZoomWaypoint, CentreOrLegacyRectangle) {
    struct Case {
        const char* name;
        const char* json;
        ZoomWaypoint expected;
    };
    const Case cases[] = {
        {"legacy rectangle", R"({"time":1.5,"rect":[[100,200],[50,40]]})", {1.5, 125, 220}},
        {"centre wins over rectangle",
         R"({"time":1,"centerX":10,"centerY":20,"rect":[[100,200],[50,40]]})",
         {1, 10, 20}},
        {"centre alone", R"({"time":1,"centerX":10,"centerY":20})", {1, 10, 20}},
        {"half a centre falls back", R"({"time":1,"centerX":10,"rect":[[0,0],[4,6]]})", {1, 2, 3}},
        {"only centerY falls back", R"({"time":1,"centerY":10,"rect":[[0,0],[4,6]]})", {1, 2, 3}},
        {"centerY unread without centerX", R"({"time":1,"centerY":"ten","rect":[[0,0],[4,6]]})", {1, 2, 3}},
        {"null centre falls back", R"({"time":1,"centerX":null,"centerY":5,"rect":[[0,0],[4,6]]})", {1, 2, 3}},
        {"negative legacy size", R"({"time":0,"rect":[[100,100],[-50,-40]]})", {0, 75, 80}},
        // Edges whose sum passes the largest double: the centre is still their midpoint.
        {"legacy rectangle at the ends of the doubles",
         R"({"time":0,"rect":[[1e308,-1e308],[0,0]]})",
         {0, 1e308, -1e308}},
        {"legacy rectangle past the ends of the doubles",
         R"({"time":0,"rect":[[1e308,-1e308],[1e308,-1e308]]})",
         {0, std::midpoint(1e308, std::numeric_limits<double>::max()),
          std::midpoint(-std::numeric_limits<double>::max(), -1e308)}},
    };
    for (const Case& c : cases) EXPECT_EQ(zoomWaypointFromJson(Json::parse(c.json)), c.expected) << c.name;
}

// Each case lacks a required value, has half a centre with no rectangle to fall back on, names an
// easing by its case name instead of its stored string, gives the rectangle as an object instead
// of nested arrays, or has an unparsable id. Null is accepted only for the optional keys.
TEST(ZoomKeyframe, MalformedDocumentsFail) {
    struct Case {
        const char* name;
        std::string json;
    };
    const Case cases[] = {
        {"half a centre without rectangle", keyframeJson(R"(,"waypoints":[{"time":1,"centerX":10}])")},
        {"waypoint without time", keyframeJson(R"(,"waypoints":[{"centerX":1,"centerY":2}])")},
        {"easing case name",
         std::string(R"({"id":")") + kKeyframeId +
             R"(","timestamp":2,"rect":[[0,0],[1,1]],"transitionDuration":0.5,"easingType":"easeInOut"})"},
        {"rectangle as object",
         std::string(R"({"id":")") + kKeyframeId +
             R"(","timestamp":2,"rect":{"x":0,"y":0,"width":1,"height":1},"transitionDuration":0.5,"easingType":"Linear"})"},
        {"curve point without id", keyframeJson(R"(,"zoomCurve":[{"time":1,"zoomLevel":2}])")},
        {"bad uuid",
         std::string(
             R"({"id":"not-a-uuid","timestamp":2,"rect":[[0,0],[1,1]],"transitionDuration":0.5,"easingType":"Linear"})")},
        {"missing transition",
         std::string(R"({"id":")") + kKeyframeId + R"(","timestamp":2,"rect":[[0,0],[1,1]],"easingType":"Linear"})"},
        {"null timestamp",
         std::string(R"({"id":")") + kKeyframeId +
             R"(","timestamp":null,"rect":[[0,0],[1,1]],"transitionDuration":0.5,"easingType":"Linear"})"},
    };
    for (const Case& c : cases) EXPECT_THROW(zoomKeyframeFromJson(Json::parse(c.json)), DecodingError) << c.name;

    // Absent optional lists may also be null.
    ZoomKeyframe k =
        zoomKeyframeFromJson(Json::parse(keyframeJson(R"(,"endTime":null,"waypoints":null,"zoomCurve":null)")));
    // A null endTime reads as -1, the same as a missing one.
    EXPECT_EQ(k.endTime, -1);
    EXPECT_TRUE(k.waypoints.empty());
}

// kAllEasingTypes lists the easings in the order of their stored strings, and decodeEnum maps each
// string back through kEasingTypeStrings.
TEST(EasingType, StoredStringsAndCaseOrder) {
    const char* expected[] = {"Linear", "Ease In", "Ease Out", "Ease In-Out", "Spring"};
    ASSERT_EQ(kAllEasingTypes.size(), 5u);
    for (std::size_t i = 0; i < kAllEasingTypes.size(); ++i) {
        EXPECT_EQ(storedString(kAllEasingTypes[i]), expected[i]);
        EXPECT_EQ(decodeEnum(Json(expected[i]), kEasingTypeStrings), kAllEasingTypes[i]);
    }
}

// apply clamps p to 0–1 and treats NaN as 1. At the midpoint, easeIn gives 0.125 and easeOut
// 0.875. easeInOut at 0.25 gives 0.103515625, the same smootherstep value the waypoint pan uses.
TEST(EasingType, CurvesAtTheEndsMiddleAndOutsideTheRange) {
    const double nan = std::nan("");
    const double springHalf = 1 - std::exp(-3.0) * std::cos(3 * M_PI / 4);  // about 1.0352
    struct Case {
        EasingType type;
        double p, expected;
    };
    const Case cases[] = {
        {EasingType::linear, 0, 0},
        {EasingType::linear, 0.5, 0.5},
        {EasingType::linear, 1, 1},
        {EasingType::linear, -2, 0},
        {EasingType::linear, 3, 1},
        {EasingType::linear, nan, 1},
        {EasingType::easeIn, 0, 0},
        {EasingType::easeIn, 0.5, 0.125},
        {EasingType::easeIn, 1, 1},
        {EasingType::easeIn, -2, 0},
        {EasingType::easeIn, 3, 1},
        {EasingType::easeIn, nan, 1},
        {EasingType::easeOut, 0, 0},
        {EasingType::easeOut, 0.5, 0.875},
        {EasingType::easeOut, 1, 1},
        {EasingType::easeOut, -2, 0},
        {EasingType::easeOut, 3, 1},
        {EasingType::easeOut, nan, 1},
        {EasingType::easeInOut, 0, 0},
        {EasingType::easeInOut, 0.5, 0.5},
        {EasingType::easeInOut, 1, 1},
        {EasingType::easeInOut, 0.25, 0.103515625},
        {EasingType::easeInOut, -2, 0},
        {EasingType::easeInOut, 3, 1},
        {EasingType::easeInOut, nan, 1},
        {EasingType::spring, 0, 0},
        {EasingType::spring, 0.5, springHalf},
        {EasingType::spring, 1, 1},
        {EasingType::spring, -2, 0},
        {EasingType::spring, 3, 1},
        {EasingType::spring, nan, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(apply(c.type, c.p), c.expected, 1e-12) << storedString(c.type) << " at " << c.p;
    EXPECT_NEAR(springHalf, 1.0352, 1e-4);

    // The spring overshoots: its largest value, about 1.0358, lies near p = 0.475.
    double best = 0, bestP = 0;
    // Samples 1001 points at steps of 0.001 to find where the spring peaks above 1.
    for (int i = 0; i <= 1000; ++i) {
        double p = i / 1000.0, v = apply(EasingType::spring, p);
        if (v > best) best = v, bestP = p;
    }
    EXPECT_NEAR(best, 1.0358, 1e-4);
    EXPECT_NEAR(bestP, 0.475, 0.01);
}

// Against a 10 s video, each span is clipped into 0–10. It is left out when it is empty after
// clipping (10–12 becomes 10–10), lies wholly before the start, is inverted, or has a NaN start. A
// kept keyframe keeps its id and curve.
TEST(ZoomKeyframe, HeldToMediaKeepsSpansWithinTheVideo) {
    using Span = std::pair<double, double>;
    struct Case {
        const char* name;
        Span given;
        std::optional<Span> expected;  // none: left out
    };
    const double nan = std::nan("");
    // A 10 s video.
    const Case cases[] = {
        {"inside", {2, 4}, Span{2, 4}},
        {"ends past the end", {8, 12}, Span{8, 10}},
        {"starts before the start", {-3, 1}, Span{0, 1}},
        {"starts at the end", {10, 12}, std::nullopt},
        {"past the end", {20, 22}, std::nullopt},
        {"inverted", {5, 4}, std::nullopt},
        {"empty", {5, 5}, std::nullopt},
        {"before the start", {-5, -1}, std::nullopt},
        {"not a number", {nan, 4}, std::nullopt},
    };
    for (const Case& c : cases) {
        ZoomKeyframe k;
        k.timestamp = c.given.first;
        k.endTime = c.given.second;
        k.rect = Rect(1, 2, 3, 4);
        // A non-empty curve shows that the curve is carried over unchanged.
        k.zoomCurve = {ZoomCurvePoint{}};
        const auto held = keyframesHeldToMedia({k}, 10);
        ASSERT_EQ(held.size(), c.expected ? 1u : 0u) << c.name;
        if (!c.expected) continue;
        EXPECT_EQ(held[0].timestamp, c.expected->first) << c.name;
        EXPECT_EQ(held[0].endTime, c.expected->second) << c.name;
        EXPECT_EQ(held[0].id, k.id) << c.name;
        EXPECT_EQ(held[0].zoomCurve, k.zoomCurve) << c.name;
    }
}
