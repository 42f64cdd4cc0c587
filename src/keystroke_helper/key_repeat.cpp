#include "keystroke_helper/key_repeat.h"

namespace zumikeys {

void KeyRepeat::press(std::uint32_t key, Clock::time_point now, std::optional<Rate> rate, Press how) {
    if (!rate || rate->interval <= Clock::duration::zero()) return;
    if (how == Press::Withheld) {
        held_.reset();
        return;
    }
    held_ = HeldKey{key, now + rate->delay, rate->interval, how == Press::RecordedUnderGrab};
}

void KeyRepeat::release(std::uint32_t key) {
    if (held_ && held_->key == key) held_.reset();
}

std::optional<KeyRepeat::Clock::time_point> KeyRepeat::due() const {
    if (!held_) return std::nullopt;
    return held_->next;
}

std::optional<std::uint32_t> KeyRepeat::fire(Clock::time_point now, const IsKeyDown& isKeyDown) {
    if (!held_ || now < held_->next) return std::nullopt;
    if (!isKeyDown(held_->key)) {
        held_.reset();
        return std::nullopt;
    }
    held_->next += held_->interval;
    if (held_->next <= now) held_->next = now + held_->interval;  // fell behind: no burst of catch-up repeats
    return held_->key;
}

}  // namespace zumikeys
