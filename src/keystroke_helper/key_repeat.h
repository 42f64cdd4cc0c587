// KeyRepeat: the helper's own repeat of a held key. The server repeats a held key
// without raw events, so the helper counts the repeats itself: the last pressed key
// that repeats, at the server's delay and interval. A key whose press was withheld
// (typed under another client's grab) never repeats. Owned by KeyboardTap's loop;
// pure logic with the clock and the key state given by the caller.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace zumikeys {

class KeyRepeat {
public:
    using Clock = std::chrono::steady_clock;
    struct Rate {
        Clock::duration delay;
        Clock::duration interval;
    };
    // Whether the server holds the key down right now.
    using IsKeyDown = std::function<bool(std::uint32_t key)>;
    // How the helper took a press.
    enum class Press {
        Recorded,           // typed into a window
        RecordedUnderGrab,  // a shortcut typed under another client's grab
        Withheld,           // typed under such a grab, not recorded
    };

    // A press of `key` at `now`. A key that repeats (a rate is given) repeats from
    // now + delay and stops the repeat of any other key; one that does not (a
    // modifier, or repeat switched off) leaves a running repeat alone, as the server
    // does. A withheld press stops the other key's repeat too but never repeats.
    void press(std::uint32_t key, Clock::time_point now, std::optional<Rate> rate, Press how = Press::Recorded);
    // A release of `key`; the release of another key leaves the repeat running.
    void release(std::uint32_t key);

    // When the next repeat is due; none when no key repeats.
    std::optional<Clock::time_point> due() const;

    // Called at or after `due()`: the key that repeats now, or none. A key the
    // server no longer holds down ends the repeat, so a lost release cannot make
    // it outlive the key. Before `due()` nothing happens.
    std::optional<std::uint32_t> fire(Clock::time_point now, const IsKeyDown& isKeyDown);
    // Whether the key that repeats was pressed under another client's grab: its
    // repeats are recorded by the same rule as its press.
    bool isUnderGrab() const { return held_ && held_->isUnderGrab; }

private:
    struct HeldKey {
        std::uint32_t key;
        Clock::time_point next;
        Clock::duration interval;
        bool isUnderGrab;
    };
    std::optional<HeldKey> held_;
};

}  // namespace zumikeys
