// AudioWriterInput: the audio track of the screen file, as the microphone's
// producers see it. The screen capture service makes it with its writer; the
// microphone service or the camera service appends to it from their own queue
// (one of them per recording). It stays safe to use after the screen file is
// finished: appends are then refused.
//
// Sound is never written ahead of the clock: some sound servers hand over
// seconds at a time, timed partly in the future; such samples wait here until
// their time has come, so that a stop ends the track at the moment of Stop and
// not seconds after it.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/audio/pulse_record_stream.h"
#include "platform/media/media_writer.h"

class AudioWriterInput {
public:
    // `clock`: the host clock (hostTimeSeconds) unless a test gives its own.
    AudioWriterInput(std::shared_ptr<MediaWriter> writer, int input, AudioInputSettings settings,
                     std::function<double()> clock = {});

    bool isReadyForMoreMediaData() const { return writer_->isReadyForMoreMediaData(input_); }

    // Takes one microphone buffer at its presentation time: what is not in the
    // future is appended now, the rest once its time has come. False when refused.
    bool append(const AudioBuffer& buffer);

    // Opens the track at the session's start (a presentation time) with a moment
    // of silence: a movie written in fragments writes nothing at all until every
    // track holds something, and a microphone may take a second to deliver.
    void beginAt(double sessionStart);

    // The recording stops at `stopTime` (a presentation time): sound timed from it
    // on is no longer written as the clock passes it, only held for finishAt.
    // Without it, sound that arrives while the stop is still under way would run
    // the track past the video's end.
    void holdFrom(double stopTime);
    // Where the microphone's sound written so far ends (a presentation time);
    // -inf before any. Sound that came in just as the stop was marked may end a
    // little after it.
    double writtenUntil() const;

    // Ends the track at `endTime` (a presentation time): waiting samples before it
    // are appended, those after it dropped, and silence fills the track up to it
    // when the microphone stopped delivering before then (or never delivered).
    void finishAt(double endTime);

    void markAsFinished() { writer_->markAsFinished(input_); }

    // Whether microphone sound was written into the track (silence that fills it is not).
    bool hasAppendedData() const { return hasAppended_.load(); }

    const AudioInputSettings& settings() const { return settings_; }

private:
    void appendUntil(double time);  // under mutex_
    bool appendToWriter(const AudioBuffer& buffer);

    std::shared_ptr<MediaWriter> writer_;
    int input_;
    AudioInputSettings settings_;
    std::function<double()> clock_;
    mutable std::mutex mutex_;
    std::deque<AudioBuffer> waiting_;                            // in arrival order, timed after what was written
    double heldFrom_ = std::numeric_limits<double>::infinity();  // see holdFrom
    double writtenUntil_ = -std::numeric_limits<double>::infinity();
    std::atomic<bool> hasAppended_{false};
};
