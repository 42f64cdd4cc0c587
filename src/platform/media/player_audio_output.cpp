#include "platform/media/player_audio_output.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/pulse_playback_stream.h"
#include "platform/host_clock.h"
#include "platform/media/media_log.h"
#include "platform/media/media_reader.h"

namespace {

// How far the heard sound may stray from the clock before it is moved back.
constexpr double kDriftToleranceSeconds = 0.02;
constexpr double kDriftCheckSeconds = 0.25;
// How often a playing stream is topped up: well inside its buffer.
constexpr auto kTopUpInterval = std::chrono::milliseconds(10);

double itemTimeAt(const PlayerAudioOutput::Timing& timing, double hostTime) {
    // Before the start moment this runs below anchorItem: those samples are silence.
    return timing.anchorItem + (hostTime - timing.anchorHost);
}

}  // namespace

// The audio thread's own state.
struct PlayerAudioOutput::State {
    std::unique_ptr<MediaReader> reader;
    std::unique_ptr<PulsePlaybackStream> stream;
    bool silenced = false;  // no sound server: the player plays on without sound
    Timing timing;
    bool active = false;  // writing into the stream for the clock's current run
    bool corked = true;
    double writeItem = 0;  // item time of the next sample written
    std::optional<DecodedAudio> buffer;
    int bufferPos = 0;
    bool readerEnded = false;
    double nextDriftCheck = 0;
    std::vector<float> chunk;

    int rate() const { return stream->sampleRateHz(); }
    int channels() const { return stream->channelCount(); }

    void giveUpSound(const std::string& why) {
        qCWarning(lcMedia, "Ostraval: playing without sound: %s", why.c_str());
        stream.reset();
        silenced = true;
        active = false;
    }

    // Fills `out` with `n` frames from item time writeItem on.
    void produce(float* out, int n) {
        const int ch = channels();
        const double r = rate();
        std::fill(out, out + size_t(n) * ch, 0.0f);
        int i = 0;
        // Silence before the start moment and before the file's own start.
        const double soundStart = std::max(timing.anchorItem, timing.startOffset);
        if (writeItem < soundStart) {
            i = std::min(n, int(std::ceil((soundStart - writeItem) * r - 1e-6)));
        }
        while (i < n) {
            if (!buffer || bufferPos >= buffer->frameCount) {
                if (readerEnded) {
                    break;  // silence after the end
                }
                buffer = reader->readAudio();
                bufferPos = 0;
                if (!buffer) {
                    readerEnded = true;
                    if (auto error = reader->error()) {
                        qCWarning(lcMedia, "Ostraval: %s", error->message.c_str());
                    }
                    break;
                }
                if (buffer->channelCount != ch || buffer->sampleRateHz != rate()) {
                    buffer.reset();  // a change of format mid-file: not ours to play
                    readerEnded = true;
                    break;
                }
                continue;
            }
            const double wanted = writeItem + i / r - timing.startOffset;
            const double have = buffer->ptsSeconds + bufferPos / r;
            if (have < wanted - 0.5 / r) {  // before the time wanted: skip
                bufferPos = std::min(buffer->frameCount, bufferPos + int(std::ceil((wanted - have) * r - 0.5)));
                continue;
            }
            if (have > wanted + 0.5 / r) {  // a hole in the file's sound: silence
                i += std::min(n - i, std::max(1, int(std::lround((have - wanted) * r))));
                continue;
            }
            const int take = std::min(n - i, buffer->frameCount - bufferPos);
            std::memcpy(out + size_t(i) * ch, buffer->samples.data() + size_t(bufferPos) * ch,
                        size_t(take) * ch * sizeof(float));
            i += take;
            bufferPos += take;
        }
    }
};

PlayerAudioOutput::PlayerAudioOutput() {
    worker_.start("player-audio", [this] { run(); });
}

PlayerAudioOutput::~PlayerAudioOutput() = default;

void PlayerAudioOutput::open(const std::filesystem::path& path) {
    worker_.change([&] { openPath_ = path; });
}

void PlayerAudioOutput::setTiming(const Timing& timing) {
    worker_.change([&] {
        if (timing != timing_) {
            timing_ = timing;
            ++timingSerial_;
        }
    });
}

int64_t PlayerAudioOutput::framesWritten() const { return framesWritten_.load(); }

void PlayerAudioOutput::run() {
    State s;
    uint64_t seenSerial = 0;
    const auto take = [&] { return takeStep(seenSerial); };
    while (true) {
        std::optional<Step> step = s.active ? worker_.waitForWork(take, kTopUpInterval) : worker_.waitForWork(take);
        if (worker_.stopRequested()) {
            return;
        }
        if (step && step->open) {
            openFile(s, *step->open);
            continue;
        }
        if (step) {
            follow(s, *step->timing);
        }
        if (s.active) {
            write(s);
            keepInTime(s);
        }
    }
}

std::optional<PlayerAudioOutput::Step> PlayerAudioOutput::takeStep(uint64_t& seenSerial) {
    if (openPath_) {
        Step step{std::move(openPath_), std::nullopt};
        openPath_.reset();
        seenSerial = timingSerial_ - 1;  // then start from the current timing
        return step;
    }
    if (timingSerial_ != seenSerial) {
        seenSerial = timingSerial_;
        return Step{std::nullopt, timing_};
    }
    return std::nullopt;
}

void PlayerAudioOutput::openFile(State& s, const std::filesystem::path& path) {
    s.active = false;
    s.stream.reset();
    s.reader.reset();
    MediaReaderOptions options;
    options.decoderThreads = 1;
    auto opened = MediaReader::open(path, options);
    // A file without sound (or that cannot be read: the video says so) plays silent.
    if (!opened || !(*opened)->hasAudio()) {
        return;
    }
    s.reader = std::move(opened.value());
    if (!s.silenced) {
        auto stream = PulsePlaybackStream::open(s.reader->audioSampleRateHz(), s.reader->audioChannelCount());
        if (stream) {
            s.stream = std::move(stream.value());
        } else {
            s.giveUpSound(stream.error());
        }
    }
}

// Any change of the clock corks and flushes the stream; running, it starts afresh
// at the clock's time.
void PlayerAudioOutput::follow(State& s, const Timing& timing) {
    s.timing = timing;
    if (!s.stream) {
        return;
    }
    s.active = false;
    s.corked = true;
    if (!s.stream->setCorked(true) || !s.stream->flush()) {
        s.giveUpSound(s.stream->lastError());
        return;
    }
    if (!s.timing.running) {
        return;
    }
    const double now = hostTimeSeconds();
    s.writeItem = itemTimeAt(s.timing, now);
    s.buffer.reset();
    s.readerEnded = false;
    const double fileTime = std::max(s.writeItem, s.timing.anchorItem) - s.timing.startOffset;
    if (!s.reader->seekAudio(std::max(0.0, fileTime))) {
        s.readerEnded = true;
    }
    s.active = true;
    s.nextDriftCheck = now + kDriftCheckSeconds;
}

// Writes what the stream takes.
void PlayerAudioOutput::write(State& s) {
    const int writable = s.stream->writableFrames();
    const int step = std::max(1, s.rate() / 50);
    for (int left = writable; left > 0;) {
        const int n = std::min(left, step);
        s.chunk.resize(size_t(n) * s.channels());
        s.produce(s.chunk.data(), n);
        if (!s.stream->write(s.chunk.data(), n)) {
            break;
        }
        s.writeItem += double(n) / s.rate();
        framesWritten_ += n;
        left -= n;
    }
    if (s.corked && writable > 0) {
        s.corked = false;
        s.stream->setCorked(false);
    }
}

// Every so often, sees that what is written is heard when the clock says.
void PlayerAudioOutput::keepInTime(State& s) {
    const double now = hostTimeSeconds();
    if (now < s.nextDriftCheck) {
        return;
    }
    s.nextDriftCheck = now + kDriftCheckSeconds;
    if (!s.stream->isGood()) {
        s.giveUpSound("the sound server went away (" + s.stream->lastError() + ")");
    } else if (auto latency = s.stream->latencySeconds()) {
        const double heard = s.writeItem - *latency;
        const double wanted = itemTimeAt(s.timing, now);
        const double drift = wanted - heard;
        if (drift > kDriftToleranceSeconds) {
            s.writeItem += drift;  // behind: skip ahead in the file
        } else if (drift < -kDriftToleranceSeconds) {
            // Ahead: wait, by writing silence that moves nothing in the file.
            const int n = int(-drift * s.rate());
            std::vector<float> silence(size_t(n) * s.channels(), 0.0f);
            s.stream->write(silence.data(), n);
        }
    }
}
