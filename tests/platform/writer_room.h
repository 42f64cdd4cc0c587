// How a test waits for a media writer's video input to take the next frame: with
// MediaWriter::waitUntilReady and one bound far beyond any encoder's pace on a
// loaded machine, so that reaching it means the writer stopped taking frames.
#pragma once

#include "platform/media/media_writer.h"

namespace media_test {

inline constexpr int kWriterRoomTimeoutMs = 60'000;

// True once `input` can take another frame; false when it still cannot after the bound.
inline bool waitForWriterRoom(const MediaWriter& writer, int input) {
    return writer.waitUntilReady(input, kWriterRoomTimeoutMs);
}

}  // namespace media_test
