/*
 * Checks the trim model: which spans of a video survive an in point, an optional out point and a
 * list of cuts; where a source time lands in the edited output; when a state counts as trimmed;
 * the JSON form; and how trimHeldToMedia clamps and cleans a state against a video length and
 * frame rate. States are built from plain numbers with the local helper trim, and results are
 * compared as start–end pairs through spans, so ids never affect those comparisons. Most tests are
 * tables of named cases run in one loop, with the name streamed into each failure message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/trim_state.h"

namespace {

using Span = std::pair<double, double>;

// Each cut gets an id from Uuid::generate, so the ids of a returned state are not the ids of any
// other call's state.
TrimState trim(double in, std::optional<double> out, std::vector<Span> cuts) {
    TrimState state;
    state.inPoint = in;
    state.outPoint = out;
    for (auto [start, end] : cuts) state.cutSegments.push_back(TimeRange{Uuid::generate(), start, end});
    return state;
}

// Keeps each range's start and end in order and drops its id, so two lists compare by position
// alone.
std::vector<Span> spans(const std::vector<TimeRange>& ranges) {
    std::vector<Span> result;
    for (const TimeRange& r : ranges) result.emplace_back(r.start, r.end);
    return result;
}

}  // namespace

// Worked case against a 10 s video: in 2, out 8 and cuts 3–4 and 6–7 leave 2–3, 4–6 and 7–8. Cuts
// may come in any order, overlapping or touching cuts act as one, and cuts are clipped at the in
// and out points. An out point past the duration is kept as given, while in at or after the
// duration, out before in, or a NaN duration leaves nothing.
TEST(TrimState, KeptRangesTable) {
    struct Case {
        const char* name;
        TrimState state;
        double duration;
        std::vector<Span> expected;
    };
    const Case cases[] = {
        {"untrimmed", trim(0, std::nullopt, {}), 10, {{0, 10}}},
        {"in, out and two cuts", trim(2, 8, {{3, 4}, {6, 7}}), 10, {{2, 3}, {4, 6}, {7, 8}}},
        {"cuts out of order", trim(2, 8, {{6, 7}, {3, 4}}), 10, {{2, 3}, {4, 6}, {7, 8}}},
        {"overlapping cuts merge", trim(0, std::nullopt, {{3, 5}, {4, 6}}), 10, {{0, 3}, {6, 10}}},
        {"touching cuts merge", trim(0, std::nullopt, {{3, 4}, {4, 5}}), 10, {{0, 3}, {5, 10}}},
        {"nested cut", trim(0, std::nullopt, {{2, 8}, {3, 4}}), 10, {{0, 2}, {8, 10}}},
        {"cut across the in point", trim(2, std::nullopt, {{0, 3}}), 10, {{3, 10}}},
        {"cut before the in point", trim(2, std::nullopt, {{0, 1}}), 10, {{2, 10}}},
        {"cut past the out point", trim(0, 8, {{7, 12}}), 10, {{0, 7}}},
        {"cut ending at the out point", trim(0, 8, {{7, 8}}), 10, {{0, 7}}},
        {"inverted cut is skipped", trim(0, std::nullopt, {{5, 4}}), 10, {{0, 10}}},
        {"empty cut is skipped", trim(0, std::nullopt, {{5, 5}}), 10, {{0, 10}}},
        {"cut covers everything", trim(0, std::nullopt, {{0, 10}}), 10, {}},
        {"out before in", trim(5, 3, {}), 10, {}},
        {"in at the duration", trim(10, std::nullopt, {}), 10, {}},
        {"in after the duration", trim(12, std::nullopt, {}), 10, {}},
        {"out point beyond the duration is kept", trim(0, 12, {}), 10, {{0, 12}}},
        {"NaN duration", trim(0, std::nullopt, {}), std::nan(""), {}},
        {"NaN cut is skipped", trim(0, std::nullopt, {{std::nan(""), 4}, {6, 7}}), 10, {{0, 6}, {7, 10}}},
    };
    // Exact equality works here because every expected end is one of the inputs, not the result of
    // arithmetic.
    for (const Case& c : cases) EXPECT_EQ(spans(keptRanges(c.state, c.duration)), c.expected) << c.name;
}

// Three kept ranges per call twice, plus two cuts, make eight ids that must all differ: no kept
// range reuses a cut's id or one from an earlier call.
TEST(TrimState, KeptRangesGetFreshIdsOnEveryCall) {
    TrimState state = trim(2, 8, {{3, 4}, {6, 7}});
    auto first = keptRanges(state, 10);
    auto second = keptRanges(state, 10);
    ASSERT_EQ(spans(first), spans(second));
    // A set drops duplicates, so its size reaches the sum below only when every id is distinct.
    std::set<Uuid> ids;
    for (const auto& r : first) ids.insert(r.id);
    for (const auto& r : second) ids.insert(r.id);
    for (const auto& cut : state.cutSegments) ids.insert(cut.id);
    EXPECT_EQ(ids.size(), first.size() + second.size() + state.cutSegments.size());
}

// Output time is the kept time before t plus the offset into t's own range. For kept ranges 2–3,
// 4–6 and 7–8, t = 5 gives 1 + 1 = 2 and t = 7 gives 1 + 2 = 3. Ranges are half-open: a range's
// start maps, but its end (the out point 8, the cut start 3, or 10 when untrimmed) maps to none.
TEST(TrimState, OutputTimeMapsKeptTimesAndDropsTheRest) {
    struct Case {
        const char* name;
        TrimState state;
        double t;
        std::optional<double> expected;
    };
    const TrimState untrimmed = trim(0, std::nullopt, {});
    const TrimState cut = trim(2, 8, {{3, 4}, {6, 7}});
    const Case cases[] = {
        {"untrimmed start", untrimmed, 0, 0},
        {"untrimmed inside", untrimmed, 9.99, 9.99},
        {"untrimmed end maps to none", untrimmed, 10, std::nullopt},
        {"before the in point", cut, 1, std::nullopt},
        {"at the in point", cut, 2, 0},
        {"second range", cut, 5, 2},
        {"third range start", cut, 7, 3},
        {"start of a cut", cut, 3, std::nullopt},
        {"inside a cut", cut, 3.5, std::nullopt},
        {"at the out point", cut, 8, std::nullopt},
        {"NaN time", cut, std::nan(""), std::nullopt},
        {"nothing kept", trim(5, 3, {}), 4, std::nullopt},
    };
    for (const Case& c : cases) {
        auto actual = outputTime(c.state, c.t, 10);
        ASSERT_EQ(actual.has_value(), c.expected.has_value()) << c.name;
        if (actual) {
            // The result is a sum of range lengths, so it is compared within a tolerance.
            EXPECT_NEAR(*actual, *c.expected, 1e-12) << c.name;
        }
    }
    // keptDuration sums the kept ranges, 1 + 2 + 1 = 4, and is 0 when nothing is kept.
    EXPECT_EQ(keptDuration(cut, 10), 4);
    EXPECT_EQ(keptDuration(trim(5, 3, {}), 10), 0);
}

TEST(TrimState, LengthsOfTimesAtTheEndsOfTheDoublesStayNumbers) {
    // The kept range from -1e308 to 1e308 is longer than the largest double: its
    // length and the output times in it are held to that.
    constexpr double kLargest = std::numeric_limits<double>::max();
    const TrimState wide = trim(-1e308, 1e308, {{-1, 1}});
    // The two kept ranges, about -1e308 to -1 and 1 to 1e308, sum to about 2e308, so the length is
    // capped at the largest double rather than becoming infinity.
    EXPECT_EQ(keptDuration(wide, 10), kLargest);
    EXPECT_EQ(outputTime(wide, -1e308, 10), 0.0);
    EXPECT_EQ(outputTime(wide, 5, 10), 1e308) << "1e308 s kept before it, and 4 s more, which round away";
    // About 1e308 s kept before plus nearly 9e307 s more is about 1.9e308, which passes the
    // largest double and is capped.
    EXPECT_EQ(outputTime(wide, 9e307, 10), kLargest);
    EXPECT_EQ(keptDuration(trim(-1e308, 0, {}), 10), 1e308) << "a length a double holds is exact";
}

// True for an in point above 0, any out point, or any cut, even an inverted one that keptRanges
// skips. No duration is passed, so an out point of 10 counts. An in point of -1 does not.
TEST(TrimState, IsTrimmedWhenAnyEditIsPresent) {
    EXPECT_FALSE(isTrimmed(TrimState{}));
    EXPECT_TRUE(isTrimmed(trim(0.5, std::nullopt, {})));
    EXPECT_TRUE(isTrimmed(trim(0, 10, {})));
    EXPECT_TRUE(isTrimmed(trim(0, std::nullopt, {{5, 4}})));
    EXPECT_FALSE(isTrimmed(trim(-1, std::nullopt, {})));
}

// toJson writes inPoint, outPoint and cutSegments in that order, numbers as doubles, and leaves
// outPoint out when absent. Reading accepts integers, a null outPoint and unknown keys. Each
// failing text lacks a required key, puts a string where a number belongs, or gives a cut without
// an id or an end, and it must throw DecodingError.
TEST(TrimState, JsonFormsAndFailures) {
    const char* id = "0A0B0C0D-0E0F-4101-8213-141516171819";
    TrimState state;
    state.inPoint = 2;
    state.outPoint = 8;
    state.cutSegments.push_back(TimeRange{Uuid::parse(id).value(), 3, 4});
    const std::string text =
        std::string(R"({"inPoint":2.0,"outPoint":8.0,"cutSegments":[{"id":")") + id + R"(","start":3.0,"end":4.0}]})";
    EXPECT_EQ(toJson(state).dump(), text);
    // The state is built with the fixed parsed id, so the written text and the value read back
    // describe the same cut.
    EXPECT_EQ(trimStateFromJson(Json::parse(text)), state);

    EXPECT_EQ(toJson(TrimState{}).dump(), R"({"inPoint":0.0,"cutSegments":[]})");
    EXPECT_EQ(trimStateFromJson(Json::parse(R"({"inPoint":0,"cutSegments":[]})")), TrimState{});
    EXPECT_EQ(trimStateFromJson(Json::parse(R"({"inPoint":0,"outPoint":null,"cutSegments":[],"x":1})")), TrimState{});

    const char* failing[] = {
        R"({"inPoint":0})",
        R"({"cutSegments":[]})",
        R"({"inPoint":"0","cutSegments":[]})",
        R"({"inPoint":0,"outPoint":"8","cutSegments":[]})",
        R"({"inPoint":0,"cutSegments":[{"start":1,"end":2}]})",
        R"({"inPoint":0,"cutSegments":[{"id":"0A0B0C0D-0E0F-4101-8213-141516171819","start":1}]})",
    };
    for (const char* json : failing) EXPECT_THROW(trimStateFromJson(Json::parse(json)), DecodingError) << json;
}

TEST(TrimState, HeldToMediaClampsPointsMergesCutsAndDropsSlivers) {
    struct Case {
        const char* name;
        TrimState state;
        int fps;
        double expectedIn;
        std::optional<double> expectedOut;
        std::vector<Span> expectedCuts;
    };
    const double nan = std::nan("");
    const double inf = INFINITY;
    // A 10 s video.
    const Case cases[] = {
        {"untouched", trim(2, 8, {{3, 4}}), 30, 2, 8, {{3, 4}}},
        {"out point past the end", trim(0, 60, {}), 30, 0, 10, {}},
        {"out point far past the end", trim(0, 1e6, {}), 30, 0, 10, {}},
        {"both points before the start", trim(-5, -1, {}), 30, 0, 0, {}},
        {"in point past the end", trim(12, std::nullopt, {}), 30, 10, std::nullopt, {}},
        {"inverted stays inverted", trim(8, 3, {}), 30, 8, 3, {}},
        {"not-a-number points", trim(nan, nan, {}), 30, 0, std::nullopt, {}},
        {"infinite points", trim(-inf, inf, {}), 30, 0, 10, {}},
        {"overlapping and touching cuts merge",
         trim(0, std::nullopt, {{4, 6}, {3, 5}, {6, 7}}),
         30,
         0,
         std::nullopt,
         {{3, 7}}},
        {"cuts clipped to the video",
         trim(0, std::nullopt, {{-2, 1}, {9, 50}, {11, 12}}),
         30,
         0,
         std::nullopt,
         {{0, 1}, {9, 10}}},
        {"inverted and NaN cuts dropped", trim(0, std::nullopt, {{5, 4}, {nan, 2}, {1, nan}}), 30, 0, std::nullopt, {}},
        {"a cut shorter than a frame is dropped",
         trim(0, std::nullopt, {{1, 1.01}, {2, 2 + 1.0 / 30}}),
         30,
         0,
         std::nullopt,
         {{2, 2 + 1.0 / 30}}},
        {"slivers that touch make one long cut",
         trim(0, std::nullopt, {{1, 1.01}, {1.01, 1.02}, {1.02, 1.05}}),
         30,
         0,
         std::nullopt,
         {{1, 1.05}}},
        {"the frame is the output's", trim(0, std::nullopt, {{1, 1.02}}), 60, 0, std::nullopt, {{1, 1.02}}},
    };
    for (const Case& c : cases) {
        const TrimState held = trimHeldToMedia(c.state, 10, c.fps);
        EXPECT_EQ(held.inPoint, c.expectedIn) << c.name;
        EXPECT_EQ(held.outPoint, c.expectedOut) << c.name;
        EXPECT_EQ(spans(held.cutSegments), c.expectedCuts) << c.name;
    }
    // A merged cut keeps the id of its earliest-starting member.
    const TrimState overlapping = trim(0, std::nullopt, {{4, 6}, {3, 5}});
    // The cut 3–5 is listed second but starts first, so the merged 3–6 carries its id.
    EXPECT_EQ(trimHeldToMedia(overlapping, 10, 30).cutSegments.at(0).id, overlapping.cutSegments[1].id);
    // A video of no known length holds everything at 0.
    EXPECT_EQ(trimHeldToMedia(trim(2, 8, {{3, 4}}), nan, 30), trim(0, 0, {}));
}

TEST(TrimState, MillionSliversOfCutsLeaveTheVideoWhole) {
    // 5 us cuts every 10 us over 10 s: half the time cut, none of it a frame long.
    TrimState state;
    // Reserving room up front avoids repeated regrowth while a million entries are pushed.
    state.cutSegments.reserve(1'000'000);
    for (int i = 0; i < 1'000'000; ++i)
        state.cutSegments.push_back(TimeRange{Uuid::generate(), i * 1e-5, i * 1e-5 + 5e-6});
    // Consecutive cuts leave 5 µs gaps, so none touch or merge, and each 5 µs cut is far shorter
    // than a 60 fps frame of about 16.7 ms, so all are dropped.
    const TrimState held = trimHeldToMedia(state, 10, 60);
    EXPECT_TRUE(held.cutSegments.empty());
    // With every cut gone, the whole 0–10 is kept.
    EXPECT_EQ(spans(keptRanges(held, 10)), (std::vector<Span>{{0, 10}}));
}
