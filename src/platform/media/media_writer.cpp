/*
 * Implements MediaWriter over a MediaMuxer, which holds the output context, the writing status and
 * the first error, plus one encoder input object per added input. Inputs are added before
 * startWriting, which opens the file through the muxer and then starts each video input's thread.
 * Appends turn source seconds into time relative to the session start and hand the data to the
 * input by its number. finishWriting marks every input finished, stops the video threads without
 * cancel and has the muxer finish. cancelWriting and the destructor stop the threads with cancel
 * set, and status and error are read straight from the muxer.
 */
#include "platform/media/media_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/media/audio_encoder_input.h"
#include "platform/media/media_log.h"
#include "platform/media/media_muxer.h"
#include "platform/media/video_encoder_input.h"

struct MediaWriter::Impl {
    std::filesystem::path path;
    MediaFileType type = MediaFileType::quickTimeMovie;
    MediaWriterOptions options;
    std::unique_ptr<MediaMuxer> muxer;
    std::vector<std::unique_ptr<VideoEncoderInput>> videoInputs;
    std::vector<std::unique_ptr<AudioEncoderInput>> audioInputs;
    // Input number → (is video, index in its list).
    std::vector<std::pair<bool, int>> inputs;
    // Source time in seconds that is subtracted from every append's time; it stays 0 until
    // startSession, so source times are used as they are.
    std::atomic<double> sessionStart{0.0};

    // The input of that number, or none when it is not one of that kind.
    VideoEncoderInput* video(int input) const {
        // The kind flag must match, so a number that belongs to an audio input yields null here,
        // as does a negative or unknown number.
        if (input < 0 || input >= static_cast<int>(inputs.size()) || !inputs[input].first) {
            return nullptr;
        }
        return videoInputs[inputs[input].second].get();
    }
    AudioEncoderInput* audio(int input) const {
        if (input < 0 || input >= static_cast<int>(inputs.size()) || inputs[input].first) {
            return nullptr;
        }
        return audioInputs[inputs[input].second].get();
    }

    // Passes cancel through to each video input's stopThread: finishWriting passes false, while
    // cancelWriting and the destructor pass true. Audio inputs have no thread to stop.
    void stopVideoThreads(bool cancel) {
        for (auto& input : videoInputs) {
            input->stopThread(cancel);
        }
    }
};

MediaWriter::MediaWriter() : impl_(std::make_unique<Impl>()) {}

MediaWriter::~MediaWriter() {
    // Only a writer that is still writing is cancelled, but the video threads are stopped in every
    // case, including a writer whose startWriting never ran.
    if (impl_->muxer && impl_->muxer->status() == MediaWriterStatus::writing) {
        cancelWriting();
    }
    impl_->stopVideoThreads(true);
}

Result<std::unique_ptr<MediaWriter>, MediaError> MediaWriter::create(const std::filesystem::path& path,
                                                                     MediaFileType type, MediaWriterOptions options) {
    // The encoders' information lines would fill standard error at every recording.
    limitMediaLibraryLogging();
    // Uses new because the constructor is private, where make_unique could not reach it.
    std::unique_ptr<MediaWriter> writer(new MediaWriter());
    Impl& impl = *writer->impl_;
    impl.path = path;
    impl.type = type;
    impl.options = options;
    AVFormatContext* context = nullptr;
    const char* muxer = type == MediaFileType::mpeg4 ? "mp4" : "mov";
    // The muxer name follows the file type, mpeg4 giving "mp4" and anything else "mov"; a negative
    // code or a null context fails creation. The file itself is not created until startWriting.
    const int rc = avformat_alloc_output_context2(&context, nullptr, muxer, nullptr);
    if (rc < 0 || !context) {
        return fail(MediaError{avErrorText("Could not create the movie writer", rc)});
    }
    impl.muxer = std::make_unique<MediaMuxer>(OutputContextPtr(context));
    return writer;
}

Result<int, MediaError> MediaWriter::addVideoInput(const VideoInputSettings& settings) {
    Impl& impl = *impl_;
    if (impl.muxer->headerWritten()) {
        return fail(MediaError{"Could not add a video input: writing has already started"});
    }
    // Both sides must be positive and even, so 1921x1080 is refused; the encoders take yuv420p,
    // which halves both sides for chroma.
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2) {
        return fail(MediaError{"Could not add a video input: the size " + std::to_string(settings.width) + "x" +
                               std::to_string(settings.height) + " is not even and positive"});
    }
    // Written as !(rate > 0) so that a NaN frame rate is refused too.
    if (!(settings.expectedFrameRate > 0) || settings.averageBitRate <= 0) {
        return fail(MediaError{"Could not add a video input: frame rate and bit rate must be positive"});
    }
    auto input = VideoEncoderInput::create(settings, *impl.muxer);
    if (!input) {
        return fail(input.error());
    }
    impl.videoInputs.push_back(std::move(*input));
    // Numbers are shared across kinds: adding video, audio, video returns 0, 1, 2, with inputs
    // holding (true,0), (false,0), (true,1).
    impl.inputs.emplace_back(true, static_cast<int>(impl.videoInputs.size() - 1));
    return static_cast<int>(impl.inputs.size() - 1);
}

Result<int, MediaError> MediaWriter::addAudioInput(const AudioInputSettings& settings) {
    Impl& impl = *impl_;
    if (impl.muxer->headerWritten()) {
        return fail(MediaError{"Could not add an audio input: writing has already started"});
    }
    // At most 8 encoded channels, while appendAudioSamples accepts up to 16 source channels.
    if (settings.sampleRateHz <= 0 || settings.channelCount <= 0 || settings.channelCount > 8) {
        return fail(MediaError{"Could not add an audio input: unsupported sample rate or channel count"});
    }
    auto input = AudioEncoderInput::create(settings, *impl.muxer);
    if (!input) {
        return fail(input.error());
    }
    impl.audioInputs.push_back(std::move(*input));
    impl.inputs.emplace_back(false, static_cast<int>(impl.audioInputs.size() - 1));
    return static_cast<int>(impl.inputs.size() - 1);
}

Result<void, MediaError> MediaWriter::startWriting() {
    Impl& impl = *impl_;
    if (impl.muxer->status() != MediaWriterStatus::unknown) {
        return fail(MediaError{"Could not start writing: the writer has already started"});
    }
    if (impl.inputs.empty()) {
        // Recorded in the muxer before returning, so error() reports it afterwards; the
        // dereference on the next line relies on that.
        impl.muxer->failWith("Could not start writing: the writer has no input");
        return fail(*impl.muxer->error());
    }
    // True only if no video input allows reordered pictures, and also true when there are no video
    // inputs.
    const bool picturesInOrder = std::none_of(impl.videoInputs.begin(), impl.videoInputs.end(),
                                              [](const auto& input) { return input->settings().reorderedPictures; });
    if (auto opened = impl.muxer->open(impl.path, impl.options, !impl.videoInputs.empty(), picturesInOrder); !opened) {
        return opened;
    }
    // The encoder threads start only after the muxer has opened the file, so none of them runs
    // ahead of that.
    for (auto& input : impl.videoInputs) {
        input->start();
    }
    return {};
}

void MediaWriter::startSession(double atSourceTime) { impl_->sessionStart.store(atSourceTime); }

bool MediaWriter::isReadyForMoreMediaData(int input) const {
    const Impl& impl = *impl_;
    // No input is ready unless the muxer is writing, whatever its queue holds.
    if (!impl.muxer->isWriting()) {
        return false;
    }
    if (VideoEncoderInput* video = impl.video(input)) {
        return video->isReady();
    }
    if (AudioEncoderInput* audio = impl.audio(input)) {
        return audio->isReady();
    }
    return false;
}

bool MediaWriter::waitUntilReady(int input, int timeoutMs) const {
    const Impl& impl = *impl_;
    // Only a video input can be waited on; for audio, or when not writing, this returns the ready
    // state at once.
    if (VideoEncoderInput* video = impl.video(input); video && impl.muxer->isWriting()) {
        video->waitForRoom(timeoutMs);
    }
    return isReadyForMoreMediaData(input);
}

bool MediaWriter::waitUntilReadyFor(int input, double ptsSeconds, int timeoutMs) const {
    const Impl& impl = *impl_;
    VideoEncoderInput* video = impl.video(input);
    if (!video || !impl.muxer->isWriting() || !std::isfinite(ptsSeconds)) return false;
    // Worked example: pts 10.5 s with the session at 10.0 s gives llround(0.5 × 600) = 300 ticks.
    const int64_t ticks = std::llround((ptsSeconds - impl.sessionStart.load()) * kTimeScale);
    video->waitForRoom(timeoutMs, ticks);
    return impl.muxer->isWriting() && video->isReadyFor(ticks);
}

VideoFrame MediaWriter::makeVideoFrame(int input) {
    VideoEncoderInput* video = impl_->video(input);
    if (!video) {
        return {};
    }
    VideoFrame frame = video->takeFrame(video->settings().width, video->settings().height, PixelFormat::yuv420p);
    // A frame that cannot be made writable is not handed out; an empty frame is returned as it is.
    if (!frame.isEmpty() && !frame.makeWritable()) {
        return {};
    }
    return frame;
}

bool MediaWriter::appendVideoFrame(int input, VideoFrame&& frame, double ptsSeconds) {
    Impl& impl = *impl_;
    VideoEncoderInput* video = impl.video(input);
    if (frame.isEmpty() || !video || !impl.muxer->isWriting() || !std::isfinite(ptsSeconds)) {
        return false;
    }
    const int64_t ticks = std::llround((ptsSeconds - impl.sessionStart.load()) * kTimeScale);
    // Rounding decides the edge: pts 9.999 with start 10 gives −0.6, which rounds to −1 and is
    // refused, while 9.9995 gives −0.3, which rounds to 0 and is kept.
    if (ticks < 0) {
        return false;  // before the session start
    }
    return video->append(std::move(frame), ticks);
}

bool MediaWriter::appendPixelBuffer(int input, const uint8_t* bgra, int strideBytes, int width, int height,
                                    double ptsSeconds) {
    VideoEncoderInput* video = impl_->video(input);
    // Each BGRA row needs 4 bytes a pixel, so width 1920 requires a stride of at least 7680.
    // Readiness is checked before a pooled frame is taken or any byte is copied.
    if (!bgra || width <= 0 || height <= 0 || strideBytes < width * 4 || !video || !isReadyForMoreMediaData(input)) {
        return false;
    }
    VideoFrame frame = video->takeFrame(width, height, PixelFormat::bgra);
    if (frame.isEmpty() || !frame.makeWritable()) {
        return false;
    }
    // Copied row by row because the source and frame strides can differ; only width × 4 bytes of
    // each row are copied, never the padding.
    for (int y = 0; y < height; ++y) {
        std::memcpy(frame.data() + static_cast<ptrdiff_t>(y) * frame.stride(),
                    bgra + static_cast<ptrdiff_t>(y) * strideBytes, static_cast<size_t>(width) * 4);
    }
    return appendVideoFrame(input, std::move(frame), ptsSeconds);
}

bool MediaWriter::appendAudioSamples(int input, const void* interleaved, int frameCount, AudioSampleFormat format,
                                     int sampleRateHz, int channelCount, double ptsSeconds) {
    Impl& impl = *impl_;
    AudioEncoderInput* audio = impl.audio(input);
    if (!interleaved || frameCount <= 0 || sampleRateHz <= 0 || channelCount <= 0 || channelCount > 16 || !audio ||
        !impl.muxer->isWriting() || !std::isfinite(ptsSeconds)) {
        return false;
    }
    // Audio gets seconds relative to the session rather than ticks, and a time before the start is
    // not refused here.
    return audio->append(interleaved, frameCount, format, sampleRateHz, channelCount,
                         ptsSeconds - impl.sessionStart.load());
}

void MediaWriter::markAsFinished(int input) {
    // An unknown input number is ignored.
    if (VideoEncoderInput* video = impl_->video(input)) {
        video->markFinished();
    } else if (AudioEncoderInput* audio = impl_->audio(input)) {
        audio->markFinished();
    }
}

Result<void, MediaError> MediaWriter::finishWriting() {
    Impl& impl = *impl_;
    MediaMuxer& muxer = *impl.muxer;
    const MediaWriterStatus before = muxer.status();
    if (before == MediaWriterStatus::unknown) {
        // The failure is recorded rather than returned, so the steps below still run and the
        // result comes from the muxer's status and error.
        muxer.failWith("Could not finish the movie file: writing never started");
    }
    if (before == MediaWriterStatus::cancelled) {
        return fail(MediaError{"Could not finish the movie file: writing was cancelled"});
    }
    if (before == MediaWriterStatus::completed) {
        // Finishing a completed writer again succeeds without doing anything.
        return {};
    }
    for (int i = 0; i < static_cast<int>(impl.inputs.size()); ++i) {
        markAsFinished(i);
    }
    // The inputs are marked finished before their threads are stopped without cancel, and the
    // muxer finishes only after that.
    impl.stopVideoThreads(false);
    muxer.finish();
    if (muxer.isWriting()) {
        // The muxer still writing after finish means nothing failed; the writer itself then sets
        // the completed status.
        muxer.setStatus(MediaWriterStatus::completed);
        return {};
    }
    return fail(muxer.error().value_or(MediaError{"Could not finish the movie file"}));
}

void MediaWriter::cancelWriting() {
    Impl& impl = *impl_;
    // When the muxer reports nothing was cancelled, the threads and the file are left alone.
    if (!impl.muxer->cancel()) {
        return;
    }
    impl.stopVideoThreads(true);
    impl.muxer->closeAfterCancel();
}

void MediaWriter::abandon() {
    impl_->muxer->cancel();  // under the muxer's lock; the encoder threads see it at their next picture
}

MediaWriterStatus MediaWriter::status() const { return impl_->muxer->status(); }

std::optional<MediaError> MediaWriter::error() const { return impl_->muxer->error(); }

int64_t MediaWriter::encodedVideoFrameCount(int input) const {
    const VideoEncoderInput* video = impl_->video(input);
    // Gives 0 for an audio input or an unknown number.
    return video ? video->encodedFrameCount() : 0;
}
