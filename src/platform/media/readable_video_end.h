// How far a movie's pictures read as recorded: to its length, or up to a damaged
// picture or the point where they stop (MediaReader::probeReadableVideoEnd). A plain
// value handed from the readers to the editor and the export.
#pragma once

struct ReadableVideoEnd {
    enum class Stop {
        none,      // the pictures last to the movie's length
        damaged,   // a damaged picture comes at `seconds`
        cutShort,  // the pictures stop at `seconds`: the data after is missing or unreadable
    };
    double seconds = 0;  // where the good pictures end; the movie's length with Stop::none
    Stop stop = Stop::none;
    bool operator==(const ReadableVideoEnd&) const = default;
};
