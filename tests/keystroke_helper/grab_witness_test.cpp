#include "keystroke_helper/grab_witness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zumikeys;

// The tap asks about every press it reads, in the server's order; the witness got
// only those typed while no client held a grab, and may have read further than
// the tap or not as far. A press is {master, source device, server time, keycode}.
TEST(WitnessedPresses, APressIsUnderGrabWhenTheWitnessLacksIt) {
    struct Ask {
        RawKeyPress press;
        bool witnessed;
    };
    struct Case {
        const char* name;
        std::vector<RawKeyPress> witnessed;
        std::vector<Ask> asks;
        std::size_t left;
    } cases[] = {
        {"witness ahead of the tap",
         {{3, 10, 100, 38}, {3, 10, 140, 39}, {3, 10, 180, 40}},
         {{{3, 10, 100, 38}, true}, {{3, 10, 140, 39}, true}},
         1},
        {"a grab between two keys",
         {{3, 10, 100, 38}, {3, 10, 300, 41}},
         {{{3, 10, 100, 38}, true}, {{3, 10, 200, 24}, false}, {{3, 10, 250, 25}, false}, {{3, 10, 300, 41}, true}},
         0},
        {"keys in the same millisecond, the first under the grab",
         {{3, 10, 100, 39}},
         {{{3, 10, 100, 38}, false}, {{3, 10, 100, 39}, true}},
         0},
        {"the same key twice in one millisecond",
         {{3, 10, 100, 38}, {3, 10, 100, 38}},
         {{{3, 10, 100, 38}, true}, {{3, 10, 100, 38}, true}, {{3, 10, 100, 38}, false}},
         0},
        {"another keyboard's press is another press",
         {{12, 13, 100, 38}},
         {{{3, 10, 100, 38}, false}, {{12, 13, 100, 38}, true}},
         0},
        {"XTest and a keyboard press the key in one millisecond, XTest's under the grab",
         {{3, 10, 100, 38}},
         {{{3, 5, 100, 38}, false}, {{3, 10, 100, 38}, true}},
         0},
        {"a press the tap never asks about goes with a later one", {{3, 10, 100, 38}}, {{{3, 10, 200, 24}, false}}, 0},
        {"an unwitnessed press keeps the witnessed ones after it", {{3, 10, 300, 41}}, {{{3, 10, 200, 24}, false}}, 1},
        {"the server clock wraps",
         {{3, 10, 0xfffffff0u, 38}, {3, 10, 5, 39}},
         {{{3, 10, 0xfffffff0u, 38}, true}, {{3, 10, 2, 24}, false}, {{3, 10, 5, 39}, true}},
         0},
        {"an unwitnessed press after the wrap takes the older ones along",
         {{3, 10, 0xfffffff0u, 38}},
         {{{3, 10, 5, 24}, false}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WitnessedPresses presses;
        for (const RawKeyPress& press : c.witnessed) presses.add(press);
        for (const Ask& ask : c.asks) EXPECT_EQ(presses.take(ask.press), ask.witnessed) << ask.press.timeMs;
        EXPECT_EQ(presses.size(), c.left);
    }
}
