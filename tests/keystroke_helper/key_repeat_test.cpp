#include "keystroke_helper/key_repeat.h"

#include <gtest/gtest.h>

#include <set>

using namespace zumikeys;
using namespace std::chrono_literals;

namespace {

using Clock = KeyRepeat::Clock;
const Clock::time_point start{};
const KeyRepeat::Rate rate{660ms, 40ms};

// The keys the server holds down, as the repeat asks for them.
struct Keyboard {
    std::set<std::uint32_t> down;
    int queries = 0;
    KeyRepeat::IsKeyDown query() {
        return [this](std::uint32_t key) {
            ++queries;
            return down.contains(key);
        };
    }
};

}  // namespace

TEST(KeyRepeat, HeldKeyRepeatsAtTheDelayThenTheInterval) {
    KeyRepeat repeat;
    Keyboard keyboard{{38}};
    repeat.press(38, start, rate);
    ASSERT_EQ(repeat.due(), start + 660ms);

    EXPECT_EQ(repeat.fire(start + 659ms, keyboard.query()), std::nullopt);
    EXPECT_EQ(keyboard.queries, 0) << "asked the server before the repeat was due";
    EXPECT_EQ(repeat.fire(start + 660ms, keyboard.query()), 38u);
    EXPECT_EQ(repeat.due(), start + 700ms);
    EXPECT_EQ(repeat.fire(start + 700ms, keyboard.query()), 38u);
    EXPECT_EQ(repeat.due(), start + 740ms);

    // Woken far too late: one repeat, then the interval from now, no burst.
    EXPECT_EQ(repeat.fire(start + 2s, keyboard.query()), 38u);
    EXPECT_EQ(repeat.due(), start + 2s + 40ms);

    repeat.release(38);
    EXPECT_EQ(repeat.due(), std::nullopt);
    EXPECT_EQ(repeat.fire(start + 3s, keyboard.query()), std::nullopt);
}

// The release never came (another client's grab hid it, the connection dropped
// it): the repeat ends at the first repeat the server no longer holds the key for,
// and stays ended even should the key go down again without a press being seen.
TEST(KeyRepeat, RepeatEndsWhenTheKeyIsUpEvenWithoutItsRelease) {
    struct Case {
        const char* name;
        int repeatsWhileDown;
    } cases[] = {{"up before the first repeat", 0}, {"up after three repeats", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyRepeat repeat;
        Keyboard keyboard{{23}};
        repeat.press(23, start, rate);
        Clock::time_point now = start + 660ms;
        for (int i = 0; i < c.repeatsWhileDown; ++i, now += 40ms) EXPECT_EQ(repeat.fire(now, keyboard.query()), 23u);

        keyboard.down.clear();
        EXPECT_EQ(repeat.fire(now, keyboard.query()), std::nullopt);
        EXPECT_EQ(repeat.due(), std::nullopt);
        keyboard.down.insert(23);
        EXPECT_EQ(repeat.fire(now + 1s, keyboard.query()), std::nullopt);
    }
}

TEST(KeyRepeat, LastPressedRepeatingKeyRepeats) {
    KeyRepeat repeat;
    Keyboard keyboard{{38, 39, 50}};
    repeat.press(38, start, rate);
    repeat.press(39, start + 100ms, rate);
    EXPECT_EQ(repeat.due(), start + 760ms);
    repeat.release(38);  // the key that no longer repeats
    EXPECT_EQ(repeat.fire(start + 760ms, keyboard.query()), 39u);

    // A key that does not repeat (Shift) leaves the running repeat alone.
    repeat.press(50, start + 780ms, std::nullopt);
    EXPECT_EQ(repeat.fire(start + 800ms, keyboard.query()), 39u);
    repeat.release(50);
    EXPECT_EQ(repeat.fire(start + 840ms, keyboard.query()), 39u);

    // With no repeat (switched off, or nothing held) nothing is ever due.
    KeyRepeat idle;
    idle.press(38, start, std::nullopt);
    EXPECT_EQ(idle.due(), std::nullopt);
    EXPECT_EQ(idle.fire(start + 1s, keyboard.query()), std::nullopt);
}

// Keys typed under another client's grab: a withheld press never repeats, though
// like any repeating key's press it ends the repeat of the key held before it; a
// shortcut recorded under the grab repeats and says so.
TEST(KeyRepeat, WithheldPressesNeverRepeat) {
    using Press = KeyRepeat::Press;
    Keyboard keyboard{{38, 39, 50}};

    KeyRepeat repeat;
    repeat.press(38, start, rate);
    repeat.press(39, start + 100ms, rate, Press::Withheld);
    EXPECT_EQ(repeat.due(), std::nullopt);
    EXPECT_EQ(repeat.fire(start + 2s, keyboard.query()), std::nullopt);

    // A withheld key that does not repeat (Shift) leaves the running repeat alone.
    repeat.press(38, start + 2s, rate, Press::RecordedUnderGrab);
    repeat.press(50, start + 2s + 100ms, std::nullopt, Press::Withheld);
    EXPECT_EQ(repeat.fire(start + 2s + 660ms, keyboard.query()), 38u);
    EXPECT_TRUE(repeat.isUnderGrab());

    repeat.press(39, start + 3s, rate);
    EXPECT_EQ(repeat.fire(start + 3s + 660ms, keyboard.query()), 39u);
    EXPECT_FALSE(repeat.isUnderGrab());
}
