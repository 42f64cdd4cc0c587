// GrabWitness: tells KeyboardTap whether a raw key press came while another client
// held the keyboard (a password prompt, a screen locker, an open menu). It listens
// on a second X connection that announces XInput 2.0: the server sends such a
// connection raw key presses only while no client holds a grab of the keyboard,
// while the tap's 2.2 connection gets them whatever the grab. A press the tap has
// and the witness lacks was typed under a grab. Owned by KeyboardTap, used on its
// thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "keystroke_helper/key_line.h"

namespace zumikeys {

// One raw key press as the server sent it: both connections get the same devices,
// server time and keycode for it. The source device (the keyboard, or XTest) tells
// apart presses of one key in one millisecond that come through the same master.
struct RawKeyPress {
    int deviceId = 0;  // the master keyboard
    int sourceId = 0;  // the device the key was pressed on
    std::uint32_t timeMs = 0;
    std::uint32_t keycode = 0;
    bool operator==(const RawKeyPress&) const = default;
};

// The presses the witness got that the tap has not asked about yet, in the order
// the server sent them. The witness may be ahead of the tap or behind it; the tap
// asks about every press it gets, in the same order.
class WitnessedPresses {
public:
    void add(const RawKeyPress& press);
    // Whether the witness got `press`. It goes, with every press sent before it
    // (those the tap asked about already); one that was not there takes the
    // presses older than it (by server time) along.
    bool take(const RawKeyPress& press);
    std::size_t size() const { return presses_.size(); }

private:
    std::deque<RawKeyPress> presses_;
};

// A key typed under another client's grab is recorded only as a shortcut, with
// Control, Alt or Super held: what is typed into a password prompt or a screen
// locker (letters, Shift and AltGr characters, Return) stays out of the recording.
bool isRecordedUnderGrab(const ModifierState& modifiers);

class GrabWitness {
public:
    // Opens its own connection to $DISPLAY and selects raw key presses on the root
    // window; none when the display cannot be opened or the events cannot be
    // selected.
    static std::unique_ptr<GrabWitness> open();
    ~GrabWitness();

    GrabWitness(const GrabWitness&) = delete;
    GrabWitness& operator=(const GrabWitness&) = delete;

    // Whether `press`, which the tap has just read, came under another client's
    // grab. Waits for one round trip to the server, after which the witness has
    // every event the server sent it up to the tap's press.
    bool isUnderGrab(const RawKeyPress& press);

private:
    struct State;
    explicit GrabWitness(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace zumikeys
