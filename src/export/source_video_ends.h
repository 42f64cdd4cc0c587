// Where the recording's screen and camera pictures end as far as they read as
// recorded, when the editor's players have already checked it, and until when the
// camera bubble shows for such an end. The editor and the export go by the same
// answers, so they show and write the same.
#pragma once

#include <optional>

#include "platform/media/readable_video_end.h"

struct SourceVideoEnds {
    // None: not known yet; the export then checks the file itself.
    std::optional<ReadableVideoEnd> screen;
    std::optional<ReadableVideoEnd> camera;  // on the camera file's own clock
    bool operator==(const SourceVideoEnds&) const = default;
};

// Until when the camera bubble shows, on the recording's clock, for a camera whose
// pictures end at `cameraEnd` (on its own clock) and start `cameraStartDelay` into
// a recording whose screen video lasts `screenDuration`: where they stop, when they
// stop early (damaged, cut short, or well before the screen video ends); +inf when
// they last, and the last picture stands to the end as it always did.
double cameraShownUntil(const ReadableVideoEnd& cameraEnd, double cameraStartDelay, double screenDuration);
