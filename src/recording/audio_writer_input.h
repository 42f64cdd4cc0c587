// AudioWriterInput: the audio track of the screen file, as the microphone's
// producers see it. The screen capture service makes it with its writer; the
// microphone service or the camera service appends to it from their own queue
// (one of them per recording). It stays safe to use after the screen file is
// finished: appends are then refused.
#pragma once

#include <atomic>
#include <memory>

#include "platform/audio/pulse_record_stream.h"
#include "platform/media/media_writer.h"

class AudioWriterInput {
public:
    AudioWriterInput(std::shared_ptr<MediaWriter> writer, int input, AudioInputSettings settings)
        : writer_(std::move(writer)), input_(input), settings_(settings) {}

    bool isReadyForMoreMediaData() const { return writer_->isReadyForMoreMediaData(input_); }

    // Appends one microphone buffer at its presentation time; false when refused.
    bool append(const AudioBuffer& buffer);

    // Fills the track with silence up to `endTime` (a presentation time) when
    // the microphone stopped delivering before then; audio already past it stays.
    void padWithSilenceUntil(double endTime);

    void markAsFinished() { writer_->markAsFinished(input_); }

    // Whether any buffer was taken into the track.
    bool hasAppendedData() const { return hasAppended_.load(); }

    const AudioInputSettings& settings() const { return settings_; }

private:
    std::shared_ptr<MediaWriter> writer_;
    int input_;
    AudioInputSettings settings_;
    std::atomic<bool> hasAppended_{false};
};
