/*
 * Tests the microphone capture service in four groups: its warm-up, which settles on one bit
 * depth; its handover of buffers to a writer's sound track once the screen session has begun; the
 * cut of that track at the stop time; and the sound server's source list. Most tests open a
 * session that delivers nothing and push fixture buffers through captureOutput themselves. They
 * call syncWithQueue after each handover, so the state they read already reflects that buffer. The
 * last two tests record a real screen through an X display, one with the server's default source
 * and one with no sound track.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "recording/audio_capture_service.h"
#include "recording/screen_capture_service.h"
// Xlib's macros must follow the Qt headers above.
#include "audio_buffer_fixture.h"
#include "capture_media_probe.h"
#include "platform/host_clock.h"
#include "../ui/qt_test_app.h"
#include "platform/x11/x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using State = AudioCaptureService::State;

namespace {

// Adds nothing to the base session, so a start succeeds without a sound server and no buffer ever
// arrives on its own.
struct NoSession : AudioCaptureSession {};

// 48 kHz and one channel, the same rate and channel count as the fixture's buffers, so appended
// buffers fit the track.
const AudioInputSettings kSoundSettings{48000, 1, 64000};

// A movie file with one sound track, open for writing.
void startSoundFile(const fs::path& file, const MediaWriterOptions& options, std::shared_ptr<MediaWriter>& writer,
                    int& input) {
    // The ASSERTs here leave only this helper on failure, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    auto created = MediaWriter::create(file, MediaFileType::quickTimeMovie, options);
    ASSERT_TRUE(created.ok());
    writer = std::move(created.value());
    auto added = writer->addAudioInput(kSoundSettings);
    ASSERT_TRUE(added.ok());
    // The input number names this track in later calls on the writer and in the AudioWriterInput
    // built from it.
    input = *added;
    // Writing is started here, but the session is not: each caller calls startSession itself at
    // the moment its test needs.
    ASSERT_TRUE(writer->startWriting().ok());
}

// A microphone that delivers nothing by itself: the test hands buffers to the
// service's delegate entry, as the sound server's thread would.
AudioCaptureService::SessionOpener silentOpener(int* opens = nullptr) {
    // The buffer handler is dropped, so nothing reaches the service unless the test calls
    // captureOutput; `opens` counts how often the service asked for a session.
    return [opens](const MicrophoneDevice&,
                   AudioCaptureService::BufferHandler) -> Result<std::unique_ptr<AudioCaptureSession>, std::string> {
        if (opens) ++*opens;
        return std::unique_ptr<AudioCaptureSession>(new NoSession());
    };
}

// Reads the state repeatedly until it matches or the timeout passes; false means the timeout was
// reached first.
bool waitForState(const AudioCaptureService& service, State wanted, std::chrono::milliseconds timeout) {
    return pollUntil([&] { return service.state() == wanted; }, timeout);
}

}  // namespace

TEST(AudioCapture, WarmUpIsReadyAfterThreeBuffersOfEqualBitDepth) {
    struct Case {
        const char* name;
        std::vector<uint32_t> depths;
        int readyAt;  // index of the buffer that makes it ready; -1: never
    };
    // Trace of "a change restarts the count": the two 32s count to 2, the 16 at index 2 restarts
    // the count at 1, and the 32s at indexes 3, 4 and 5 reach three at index 5. In the last case,
    // the zero-depth buffers neither count nor reset, so the third 16 at index 4 makes it ready.
    const Case cases[] = {
        {"settles after a change", {32, 16, 16, 16}, 3},
        {"a change restarts the count", {32, 32, 16, 32, 32, 32}, 5},
        {"two are not enough", {16, 16}, -1},
        {"unreadable buffers are ignored", {16, 0, 16, 0, 16}, 4},
    };
    for (const Case& c : cases) {
        AudioCaptureService service(silentOpener());
        ASSERT_TRUE(service.start(MicrophoneDevice{}).ok()) << c.name;
        EXPECT_EQ(service.state(), State::preparing) << c.name;
        for (size_t i = 0; i < c.depths.size(); ++i) {
            service.captureOutput(capture_test::bufferOfDepth(c.depths[i]));
            service.syncWithQueue();
            // Once ready, the service stays ready for every later buffer of the case.
            const bool shouldBeReady = c.readyAt >= 0 && static_cast<int>(i) >= c.readyAt;
            EXPECT_EQ(service.state() == State::ready, shouldBeReady) << c.name << " after buffer " << i;
        }
        if (c.readyAt >= 0) {
            // The accepted depth is the depth of the buffer that completed the run, and the stable
            // format and recommended settings follow from it.
            const uint32_t accepted = c.depths[static_cast<size_t>(c.readyAt)];
            EXPECT_EQ(service.lastSeenBitsPerChannel(), accepted) << c.name;
            ASSERT_TRUE(service.stableFormatDesc().has_value()) << c.name;
            EXPECT_EQ(service.stableFormatDesc()->bitsPerChannel, accepted) << c.name;
            ASSERT_TRUE(service.recommendedAudioSettings().has_value()) << c.name;
            EXPECT_EQ(service.recommendedAudioSettings()->sampleRateHz, 48000) << c.name;
        } else {
            EXPECT_FALSE(service.stableFormatDesc().has_value()) << c.name;
            EXPECT_FALSE(service.recommendedAudioSettings().has_value()) << c.name;
        }
    }
}

TEST(AudioCapture, StartOnlyFromIdleAndStopReturnsToIdle) {
    int opens = 0;
    AudioCaptureService service(silentOpener(&opens));
    // A stop with nothing started changes nothing.
    service.stop();  // on an idle service: stays idle
    EXPECT_EQ(service.state(), State::idle);
    ASSERT_TRUE(service.start(MicrophoneDevice{}).ok());
    // A second start while preparing returns success without asking the opener again; the check of
    // `opens` below confirms this.
    ASSERT_TRUE(service.start(MicrophoneDevice{}).ok()) << "a start while preparing reports nothing";
    for (int i = 0; i < 3; ++i) service.captureOutput(capture_test::bufferOfDepth(16));
    service.syncWithQueue();
    ASSERT_EQ(service.state(), State::ready);
    ASSERT_TRUE(service.start(MicrophoneDevice{}).ok());
    EXPECT_EQ(opens, 1) << "a start while preparing or ready opens nothing";
    EXPECT_EQ(service.state(), State::ready);
    // stopWarmUp leaves ready for idle but keeps the depth it accepted, as the last check shows.
    service.stopWarmUp();
    EXPECT_EQ(service.state(), State::idle);
    EXPECT_EQ(service.lastSeenBitsPerChannel(), 16u) << "the accepted bit depth survives the stop";

    // The opener's error text comes back from start unchanged, and the service does not leave
    // idle.
    AudioCaptureService failing(
        [](const MicrophoneDevice&,
           AudioCaptureService::BufferHandler) -> Result<std::unique_ptr<AudioCaptureSession>, std::string> {
            return fail(std::string("Could not open the microphone: No such entity"));
        });
    auto started = failing.start(MicrophoneDevice{"missing", ""});
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "Could not open the microphone: No such entity");
    EXPECT_EQ(failing.state(), State::idle);
}

TEST(AudioCapture, RecordingAppendsOnlyAcceptedBuffersOnceTheScreenSessionStarted) {
    std::shared_ptr<MediaWriter> writer;
    int input = -1;
    ASSERT_NO_FATAL_FAILURE(
        startSoundFile(capture_test::freshFolder("microphone_handover") / "audio.mov", {}, writer, input));
    // The service and the writer share this track; the test reads hasAppendedData from it later.
    auto track = std::make_shared<AudioWriterInput>(writer, input, kSoundSettings);

    AudioCaptureService service(silentOpener());
    ASSERT_TRUE(service.start(MicrophoneDevice{}).ok());
    for (int i = 0; i < 3; ++i) service.captureOutput(capture_test::bufferOfDepth(16));
    service.syncWithQueue();
    ASSERT_EQ(service.state(), State::ready);

    std::atomic<bool> screenSessionStarted{false};
    // The predicate is asked for each buffer. Until it returns true, the service drops buffers
    // while in the recording state.
    service.startRecording([&] { return screenSessionStarted.load(); }, track);
    EXPECT_EQ(service.state(), State::recording);

    service.captureOutput(capture_test::bufferOfDepth(16, 0.0));
    service.syncWithQueue();
    EXPECT_FALSE(service.hasAppendedAudio()) << "dropped before the screen's first frame";

    // The writer's session starts before the flag is set, so no buffer is let through before the
    // writer can take it.
    writer->startSession(0.0);
    screenSessionStarted = true;
    // 32 bits against the 16 accepted during warm-up: dropped even though the screen session has
    // begun.
    service.captureOutput(capture_test::bufferOfDepth(32, 0.01));
    service.syncWithQueue();
    EXPECT_FALSE(service.hasAppendedAudio()) << "a buffer of another bit depth is dropped";
    service.captureOutput(capture_test::bufferOfDepth(16, 0.02));
    service.syncWithQueue();
    EXPECT_TRUE(service.hasAppendedAudio()) << "the next buffer of the accepted depth is appended";
    EXPECT_TRUE(track->hasAppendedData());

    service.stop();
    EXPECT_EQ(service.state(), State::idle);
    EXPECT_TRUE(writer->finishWriting().ok());
}

TEST(AudioCapture, SoundArrivingWhileTheStopIsUnderWayEndsAtTheStop) {
    // The stop is marked at 2.0 s; the sound server goes on delivering while the
    // stop finishes the video, until the clock reads 2.5 s. The track ends at 2.0 s.
    const fs::path file = capture_test::freshFolder("microphone_stop") / "audio.mov";
    std::shared_ptr<MediaWriter> writer;
    int input = -1;
    ASSERT_NO_FATAL_FAILURE(startSoundFile(file, {.fragmented = true}, writer, input));
    writer->startSession(0.0);
    double now = 0;
    // The clock lambda reads `now`, which the loop sets to the end of each buffer, so the track
    // sees each buffer handed over just when its last sample is due.
    AudioWriterInput track(writer, input, kSoundSettings, [&] { return now; });
    track.beginAt(0.0);
    for (int i = 0; i < 250; ++i) {         // 10 ms buffers, each handed over once its last sample is due
        // Trace: each 480-frame buffer at 48 kHz lasts 10 ms, so buffers 200 to 249 cover 2.0 to
        // 2.5 s. They arrive after the hold, and finishAt(2.0) must cut them; the 25 ms tolerance
        // is two and a half buffers.
        if (i == 200) track.holdFrom(2.0);  // Stop
        now = (i + 1) * 0.01;
        ASSERT_TRUE(track.append(capture_test::bufferOfDepth(16, i * 0.01)));
    }
    track.finishAt(2.0);
    track.markAsFinished();
    ASSERT_TRUE(writer->finishWriting().ok());
    const auto streams = capture_test::probeStreams(file);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_NEAR(std::stod(streams[0].at("start_time")) + std::stod(streams[0].at("duration")), 2.0, 0.025);
}

TEST(AudioCapture, SourceListLeavesOutMonitorsOfOutputs) {
    auto sources = listPulseSources();
    if (!sources) {
        GTEST_SKIP() << "no sound server: " << sources.error();
    }
    bool sawSine = false;
    for (const MicrophoneDevice& source : *sources) {
        // Sources whose names contain ".monitor" must not be listed.
        EXPECT_EQ(source.name.find(".monitor"), std::string::npos) << source.name;
        sawSine = sawSine || source.name == "sine";
    }
    // The sine source is only required when PULSE_SERVER points the test at its own server.
    if (std::getenv("PULSE_SERVER")) {
        EXPECT_TRUE(sawSine) << "the test server's sine source is listed";
    }
}

TEST(AudioCapture, MicrophoneGoesIntoTheScreenFileAsAudibleAac) {
    if (!canConnectToPulse()) GTEST_SKIP() << "no sound server";
    AudioCaptureService microphone;
    ASSERT_TRUE(microphone.start(MicrophoneDevice{}).ok());  // the server's default source
    // The warm-up must settle before startCapture, which takes the recommended settings and the
    // stable format from it.
    ASSERT_TRUE(waitForState(microphone, State::ready, 5s)) << "the warm-up never settled";
    ASSERT_TRUE(microphone.recommendedAudioSettings().has_value());

    XDisplay display{std::string()};
    auto monitors = listXMonitors(display.get());
    ASSERT_TRUE(monitors.ok() && !monitors->empty());
    const fs::path file = capture_test::freshFolder("microphone_screen") / "video.mov";
    ScreenCaptureService screen;
    auto started = screen.startCapture(ScreenContentFilter::forDisplay(monitors->front()), 320, 240, file, false,
                                       AudioTrackSettings::withOutputSettings(*microphone.recommendedAudioSettings()),
                                       microphone.stableFormatDesc());
    ASSERT_TRUE(started.ok()) << started.error();
    ASSERT_NE(screen.audioWriterInput(), nullptr);
    // Buffers are appended only after the screen capture reports its session started.
    microphone.startRecording([&screen] { return screen.sessionStarted(); }, screen.audioWriterInput());
    // The test server's sine source hands over two seconds at a time: a recording
    // of 4.5 s holds at least two seconds of it, from the start.
    ASSERT_TRUE(pollUntil([&] {
        // Waits until 4.5 s of host time have passed since the session started and at least one
        // buffer was appended.
        const auto started = screen.sessionStartTime();
        return started && hostTimeSeconds() - *started >= 4.5 && microphone.hasAppendedAudio();
    }));
    // The microphone is stopped before the screen capture, so no buffer reaches the track while
    // the file is being finished.
    microphone.stop();
    ASSERT_TRUE(screen.stopCapture().ok());
    EXPECT_TRUE(microphone.hasAppendedAudio());
    EXPECT_TRUE(screen.hasAudio());

    const auto streams = capture_test::probeStreams(file);
    ASSERT_EQ(streams.size(), 2u);
    // The probe does not fix the order of the streams, so each one is picked by its codec_type.
    const auto& audio = streams[0].at("codec_type") == "audio" ? streams[0] : streams[1];
    const auto& video = streams[0].at("codec_type") == "video" ? streams[0] : streams[1];
    EXPECT_EQ(audio.at("codec_name"), "aac");
    const double audioSeconds = std::stod(audio.at("duration"));
    const double videoSeconds = std::stod(video.at("duration"));
    // The track spans the video. The sine source delivers two seconds at a time,
    // ahead of when they are due, so what arrived may reach past the video's end
    // by up to that much; a microphone delivers as it records and ends with it.
    EXPECT_GE(audioSeconds, videoSeconds - 0.1) << "audio " << audioSeconds << " s, video " << videoSeconds << " s";
    EXPECT_LE(audioSeconds, videoSeconds + 2.1) << "audio " << audioSeconds << " s, video " << videoSeconds << " s";
    EXPECT_GT(videoSeconds, 4.0);

    // The test server's default source is a 440 Hz sine (RMS 0.35). It renders
    // two seconds at a time for the time ahead: what it rendered before the first
    // frame went to the warm-up, so the sine starts within two seconds and then
    // runs without a gap to the video's end.
    const auto samples = capture_test::audioSamples(file);
    // Half a second at 48 kHz. The search steps by 4800 samples, 0.1 s, until a window's RMS
    // reaches 0.25, below the sine's 0.35.
    const size_t window = 24000;  // half a second
    size_t first = 0;
    while (first + window <= samples.size() && capture_test::rms(samples, first, first + window) < 0.25) first += 4800;
    // 2 × 48000 + 4800 = 100800 samples: the sine must start within two seconds, plus one search
    // step.
    EXPECT_LE(first, 2u * 48000u + 4800u) << "the sine starts late";
    // Converts the video's length in seconds to a sample index, so the windows checked end before
    // the video does.
    const auto videoEnd = static_cast<size_t>(videoSeconds * 48000);
    for (size_t at = first; at + window <= videoEnd; at += window) {
        EXPECT_GT(capture_test::rms(samples, at, at + window), 0.25) << "at " << at / 48000.0 << " s";
    }
}

TEST(AudioCapture, WithoutAnAudioTrackTheFileHasNone) {
    XDisplay display{std::string()};
    auto monitors = listXMonitors(display.get());
    ASSERT_TRUE(monitors.ok() && !monitors->empty());
    const fs::path file = capture_test::freshFolder("no_audio_track") / "video.mov";
    ScreenCaptureService screen;
    ASSERT_TRUE(screen
                    .startCapture(ScreenContentFilter::forDisplay(monitors->front()), 320, 240, file, false,
                                  AudioTrackSettings::noAudioTrack(), std::nullopt)
                    .ok());
    EXPECT_EQ(screen.audioWriterInput(), nullptr);
    // Gives the capture time to write video before the stop, so the file holds its one video
    // stream.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(screen.stopCapture().ok());
    EXPECT_FALSE(screen.hasAudio());
    EXPECT_EQ(capture_test::probeStreams(file).size(), 1u);
}
