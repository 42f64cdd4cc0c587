// The export's audio: the recording's audio track read once front to back, each
// buffer cut to the keep ranges it touches and laid at their place on the output
// clock. Used by the export's own thread, between video frames.
#pragma once

#include <memory>
#include <optional>

#include "export/export_timeline.h"
#include "platform/media/media_reader.h"
#include "platform/media/media_writer.h"

class ExportAudioTrack {
public:
    ExportAudioTrack(std::unique_ptr<MediaReader> reader, MediaWriter& writer, int input, const ExportPlan& plan,
                     int fps);

    bool exhausted() const { return exhausted_; }

    // Reads and places buffers until one reaches `untilSource` (a source time),
    // `maxBuffers` were read (0: no limit), or the audio is used up.
    void pump(std::optional<double> untilSource, int maxBuffers);

private:
    void place(const DecodedAudio& buffer);

    std::unique_ptr<MediaReader> reader_;
    MediaWriter& writer_;
    int input_;
    const ExportPlan& plan_;
    int fps_;
    bool exhausted_ = false;
};
