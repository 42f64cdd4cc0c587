// The values of the modifier keys in a key press, as the key helper writes them
// on its pipe and the recording stores them (a sum of those held). Both ends of
// the pipe read them from here.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kShiftFlag = 0x20000;
inline constexpr std::uint32_t kControlFlag = 0x40000;
inline constexpr std::uint32_t kOptionFlag = 0x80000;    // Alt
inline constexpr std::uint32_t kCommandFlag = 0x100000;  // Super
