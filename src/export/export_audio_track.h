// The export's audio: the recording's audio track read once front to back, each
// buffer cut to the keep ranges it touches and laid at their place on the output
// clock. Used by the export's own thread, between video frames.
#pragma once

#include <memory>
#include <optional>

#include "export/export_error.h"
#include "export/export_plan.h"
#include "platform/media/media_reader.h"
#include "platform/media/media_writer.h"

class ExportAudioTrack {
public:
    ExportAudioTrack(std::unique_ptr<MediaReader> reader, MediaWriter& writer, int input, const ExportPlan& plan,
                     int fps);

    // True at the end of the kept audio, and after a read failure.
    bool exhausted() const { return exhausted_; }
    // The read failure that ended the audio early; none at its end.
    const std::optional<ExportError>& error() const { return error_; }

    // Reads and places buffers until one reaches `untilSource` (a source time),
    // `maxBuffers` were read (0: no limit), or the audio is used up. A read
    // failure ends the audio and is kept in error(): the export must not end with
    // a silently shorter sound track.
    void pump(std::optional<double> untilSource, int maxBuffers);
    // Damaged audio packets the decoder skipped.
    int64_t lostPacketCount() const { return reader_->lostPacketCount(); }

private:
    void place(const DecodedAudio& buffer);

    std::unique_ptr<MediaReader> reader_;
    MediaWriter& writer_;
    int input_;
    const ExportPlan& plan_;
    int fps_;
    bool exhausted_ = false;
    std::optional<ExportError> error_;
};
