// The NAL units of an H.264 or HEVC packet as QuickTime and MPEG-4 files store
// them: each unit follows its size in `lengthSize` big-endian bytes (the stream's
// configuration record says how many). Used by the reader's look at what a packet
// holds; no state.
#pragma once

#include <cstdint>

// Calls `visit(unit, size)` for each unit of the packet's `data`, in order, until
// it returns false. A unit that runs past the packet's end, or is shorter than its
// two-byte header, ends the walk: the rest of the packet is not whole.
template <typename Visit>
void forEachNalUnit(const uint8_t* data, int size, int lengthSize, Visit&& visit) {
    for (int at = 0; at + lengthSize < size;) {
        uint32_t length = 0;
        for (int i = 0; i < lengthSize; ++i) {
            length = (length << 8) | data[at + i];
        }
        at += lengthSize;
        if (length < 2 || length > uint32_t(size - at)) {
            return;
        }
        const uint8_t* unit = data + at;
        at += int(length);
        if (!visit(unit, length)) {
            return;
        }
    }
}
