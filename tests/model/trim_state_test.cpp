#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/trim_state.h"

namespace {

using Span = std::pair<double, double>;

TrimState trim(double in, std::optional<double> out, std::vector<Span> cuts) {
    TrimState state;
    state.inPoint = in;
    state.outPoint = out;
    for (auto [start, end] : cuts) state.cutSegments.push_back(TimeRange{Uuid::generate(), start, end});
    return state;
}

std::vector<Span> spans(const std::vector<TimeRange>& ranges) {
    std::vector<Span> result;
    for (const TimeRange& r : ranges) result.emplace_back(r.start, r.end);
    return result;
}

}  // namespace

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
    for (const Case& c : cases) EXPECT_EQ(spans(keptRanges(c.state, c.duration)), c.expected) << c.name;
}

TEST(TrimState, KeptRangesGetFreshIdsOnEveryCall) {
    TrimState state = trim(2, 8, {{3, 4}, {6, 7}});
    auto first = keptRanges(state, 10);
    auto second = keptRanges(state, 10);
    ASSERT_EQ(spans(first), spans(second));
    std::set<Uuid> ids;
    for (const auto& r : first) ids.insert(r.id);
    for (const auto& r : second) ids.insert(r.id);
    for (const auto& cut : state.cutSegments) ids.insert(cut.id);
    EXPECT_EQ(ids.size(), first.size() + second.size() + state.cutSegments.size());
}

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
            EXPECT_NEAR(*actual, *c.expected, 1e-12) << c.name;
        }
    }
    EXPECT_EQ(keptDuration(cut, 10), 4);
    EXPECT_EQ(keptDuration(trim(5, 3, {}), 10), 0);
}

TEST(TrimState, IsTrimmedWhenAnyEditIsPresent) {
    EXPECT_FALSE(isTrimmed(TrimState{}));
    EXPECT_TRUE(isTrimmed(trim(0.5, std::nullopt, {})));
    EXPECT_TRUE(isTrimmed(trim(0, 10, {})));
    EXPECT_TRUE(isTrimmed(trim(0, std::nullopt, {{5, 4}})));
    EXPECT_FALSE(isTrimmed(trim(-1, std::nullopt, {})));
}

TEST(TrimState, JsonFormsAndFailures) {
    const char* id = "0A0B0C0D-0E0F-4101-8213-141516171819";
    TrimState state;
    state.inPoint = 2;
    state.outPoint = 8;
    state.cutSegments.push_back(TimeRange{Uuid::parse(id).value(), 3, 4});
    const std::string text = std::string(R"({"inPoint":2.0,"outPoint":8.0,"cutSegments":[{"id":")") + id +
                             R"(","start":3.0,"end":4.0}]})";
    EXPECT_EQ(toJson(state).dump(), text);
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
