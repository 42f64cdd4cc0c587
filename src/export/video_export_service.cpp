#include "export/video_export_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "export/export_audio_track.h"
#include "export/export_bit_rate.h"
#include "export/export_log.h"
#include "export/export_plan.h"
#include "export/log_number.h"
#include "export/frame_composer_factory.h"
#include "export/frame_pipeline.h"
#include "model/recording_folder_layout.h"
#include "model/temporary_file.h"
#include "platform/media/hevc_size_rule.h"
#include "platform/media/media_reader.h"
#include "platform/media/media_writer.h"
#include "platform/usable_cpu_count.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWriterWaitMs = 10;

// What the screen recording holds, read once before anything else.
struct SourceInfo {
    // As far as the pictures read as recorded: the editor's timeline is as long.
    double duration = 0;
    int width = 0;
    int height = 0;
    bool hasAudio = false;
    double frameRate = 0;                                               // 0: unknown
    double videoMissingFrom = std::numeric_limits<double>::infinity();  // see MediaReader
    ReadableVideoEnd readable;  // where the pictures stop before the file's own length, if they do
};

// The card leads with the cause; a path in the reader's text goes to the tooltip.
ExportError unreadableSource(const std::string& message, const fs::path& videoPath) {
    std::string plain = message;
    const std::string opening = "Could not open " + videoPath.string() + ": ";
    for (size_t at; (at = plain.find(opening)) != std::string::npos;) {
        plain.erase(at, opening.size());
    }
    for (size_t at; (at = plain.find(videoPath.string())) != std::string::npos;) {
        plain.replace(at, videoPath.string().size(), videoPath.filename().string());
    }
    return plain == message ? ExportError::platform(message) : ExportError::platform(plain, message);
}

Result<SourceInfo, ExportError> probeSource(const fs::path& videoPath, const std::optional<ReadableVideoEnd>& checked) {
    // One decoder thread: a damaged packet is then told of as it goes in, so the
    // damage is placed at its own picture.
    MediaReaderOptions options;
    options.decoderThreads = 1;
    options.checkPictureHashes = true;  // as the export's own reading
    auto probe = MediaReader::open(videoPath, options);
    if (!probe) {
        return fail(unreadableSource(probe.error().message, videoPath));
    }
    if (!(*probe)->hasVideo()) {
        return fail(ExportError::noVideoTrack());
    }
    MediaReader& reader = **probe;
    SourceInfo info{reader.durationSeconds(),
                    reader.videoWidth(),
                    reader.videoHeight(),
                    reader.hasAudio(),
                    reader.videoFrameRate(),
                    reader.videoMissingFromSeconds(),
                    {}};
    // Damage or a cut at the end of what the file's index holds is found here (or
    // was, by the editor), so the export covers what the editor shows (and says
    // why it is shorter).
    info.readable = checked ? *checked : reader.probeReadableVideoEnd();
    info.duration = std::min(info.duration, info.readable.seconds);
    return info;
}

struct OutputFormat {
    int width = 0;
    int height = 0;
    int fps = 0;
};

// The project's output size and rate, refused before anything is written.
Result<OutputFormat, ExportError> checkedOutputFormat(const EditProject& project, const SourceInfo& source) {
    const int64_t fps = project.outputSettings.fps;
    if (fps < 1 || fps > OutputSettings::kMaxFps) {
        return fail(ExportError{ExportError::Code::invalidFrameRate, std::to_string(fps), {}});
    }
    const auto size = exportOutputSize(project.outputSettings, source.width, source.height);
    if (!size) return fail(size.error());
    const int w = static_cast<int>(size->width);
    const int h = static_cast<int>(size->height);
    return OutputFormat{w, h, static_cast<int>(fps)};
}

int composeThreadCount(const VideoExportService::Options& options) {
    if (options.composeThreads > 0) {
        return options.composeThreads;
    }
    // A quarter of the CPUs this process may use: a thread composes and converts a
    // 1080p frame in under 10 ms, so two keep ahead of the encoder on eight cores,
    // and more of them only take cores from the encoder when it could use them all.
    return std::clamp(usableCpuCount() / 4, 2, 4);
}

// The largest source one decoder thread reads ahead of the encoder: 1920 x 1200.
constexpr int64_t kOneThreadDecodePixels = 1920 * 1200;

// The writer of one export and its inputs.
struct ExportWriter {
    std::unique_ptr<MediaWriter> writer;
    int videoInput = 0;
    std::optional<int> audioInput;
};

Result<ExportWriter, ExportError> openWriter(const fs::path& path, const OutputFormat& output, bool withAudio,
                                             const VideoExportService::Options& options) {
    auto created = MediaWriter::create(path, MediaFileType::mpeg4);
    if (!created) {
        return fail(ExportError::platform(created.error().message));
    }
    ExportWriter result;
    result.writer = std::move(*created);
    MediaWriter& writer = *result.writer;
    VideoInputSettings videoSettings;
    // HEVC, but for outputs too small for libx265 to encode safely (narrow ones,
    // a width typed as a few pixels): these are H.264 at the same bit rate, with
    // libx264's preset of the writer (its "ultrafast" would drop the deblocking).
    const bool hevc = libx265HandlesSize(output.width, output.height);
    videoSettings.codec = hevc ? VideoCodec::hevc : VideoCodec::h264;
    videoSettings.width = output.width;
    videoSettings.height = output.height;
    videoSettings.averageBitRate = exportBitRate(output.width, output.height);
    videoSettings.expectedFrameRate = output.fps;
    videoSettings.encoderPreset = hevc ? options.encoderPreset : std::string();
    videoSettings.queueCapacity = 4;
    auto videoInput = writer.addVideoInput(videoSettings);
    if (!videoInput) {
        return fail(ExportError::platform(videoInput.error().message));
    }
    result.videoInput = *videoInput;
    if (withAudio) {
        auto input = writer.addAudioInput(AudioInputSettings{44100, 1, 128'000});
        if (!input) {
            return fail(ExportError::platform(input.error().message));
        }
        result.audioInput = *input;
    }
    if (auto started = writer.startWriting(); !started) {
        return fail(ExportError::platform(started.error().message));
    }
    writer.startSession(0);
    return result;
}

std::string keepRangesText(const ExportPlan& plan) {
    std::string text = "[";
    for (size_t i = 0; i < plan.ranges.size(); ++i) {
        if (i) {
            text += ", ";
        }
        text += "\"" + logNumber(plan.ranges[i].range.start) + "-" + logNumber(plan.ranges[i].range.end) + "\"";
    }
    return text + "]";
}

// The source and the output format, checked before anything is written.
struct CheckedExport {
    fs::path videoPath;
    SourceInfo source;
    OutputFormat output;
};

Result<CheckedExport, ExportError> validate(const EditProject& project, const VideoExportService::Options& options) {
    CheckedExport checked;
    checked.videoPath = project.recordingPath / kRecordingVideoFileName;
    auto source = probeSource(checked.videoPath, options.checkedEnds.screen);
    if (!source) {
        return fail(source.error());
    }
    checked.source = *source;
    auto output = checkedOutputFormat(project, checked.source);
    if (!output) {
        return fail(output.error());
    }
    checked.output = *output;
    return checked;
}

// Keep ranges and their frames.
Result<ExportPlan, ExportError> plan(const EditProject& project, const CheckedExport& checked) {
    ExportPlan plan = makeExportPlan(project.trimState, checked.source.duration, checked.output.fps);
    if (plan.ranges.empty()) {
        return fail(checked.source.duration > 0 ? ExportError::nothingKept() : ExportError::noVideoTrack());
    }
    // A movie cut short after it was written keeps an index of pictures it no
    // longer holds: refused before anything is written. (The decoding finds the
    // end of pictures the index does not tell of.)
    const ExportRangePlan& last = plan.ranges.back();
    const double lastNeeded = last.sourceTime(last.frameCount - 1, checked.output.fps);
    if (lastNeeded - checked.source.videoMissingFrom > videoEndSlack(checked.output.fps, checked.source.frameRate)) {
        return fail(ExportError::videoEndsEarly(checked.source.videoMissingFrom));
    }
    return plan;
}

// Where the camera recording's pictures end; one that cannot be read ends
// nowhere (the pipeline leaves its bubble out when it cannot read it either).
ReadableVideoEnd checkCameraEnd(const fs::path& cameraPath) {
    MediaReaderOptions options;
    options.decoderThreads = 1;  // damage placed at its own picture, as for the screen
    auto reader = MediaReader::open(cameraPath, options);
    if (!reader || !(*reader)->hasVideo()) {
        return ReadableVideoEnd{std::numeric_limits<double>::infinity(), ReadableVideoEnd::Stop::none};
    }
    return (*reader)->probeReadableVideoEnd();
}

// What the pipeline reads and makes: the screen recording, the camera recording
// when the project shows it and it exists, the planned frames and their size.
FramePipeline::Setup pipelineSetup(const EditProject& project, const CheckedExport& checked, const ExportPlan& plan,
                                   const VideoExportService::Options& options) {
    const fs::path cameraPath = project.recordingPath / kRecordingCameraFileName;
    std::error_code existsError;
    const bool useCamera = project.cameraSettings.enabled && fs::exists(cameraPath, existsError);
    FramePipeline::Setup setup;
    setup.videoPath = checked.videoPath;
    setup.cameraPath = useCamera ? cameraPath : fs::path();
    setup.cameraStartDelay = project.cameraStartDelay;
    if (useCamera) {
        const ReadableVideoEnd cameraEnd =
            options.checkedEnds.camera ? *options.checkedEnds.camera : checkCameraEnd(cameraPath);
        setup.cameraShownUntil = cameraShownUntil(cameraEnd, project.cameraStartDelay, checked.source.duration);
    }
    setup.plan = &plan;
    setup.fps = checked.output.fps;
    setup.sourceWidth = checked.source.width;
    setup.sourceHeight = checked.source.height;
    setup.outputWidth = checked.output.width;
    setup.outputHeight = checked.output.height;
    setup.decoderThreads = VideoExportService::screenDecoderThreads(options, checked.source.width,
                                                                    checked.source.height, usableCpuCount());
    return setup;
}

// Decoding starts first (its first frame after the seek is the longest wait), then
// one composer per compose thread. The project's events end up in the composers'
// shared cursor track.
Result<void, ExportError> startPipeline(FramePipeline& pipeline, EditProject project, const CheckedExport& checked,
                                        bool useCamera, const VideoExportService::Options& options) {
    if (auto opened = pipeline.open(); !opened) {
        return opened;
    }
    pipeline.startDecoding();

    FrameComposerSetup composerSetup;
    composerSetup.sourceSize = Size{double(checked.source.width), double(checked.source.height)};
    composerSetup.outputSize = Size{double(checked.output.width), double(checked.output.height)};
    composerSetup.outputClock = true;
    composerSetup.sourceDuration = checked.source.duration;
    composerSetup.hasCameraRecording = useCamera;
    pipeline.startComposing(makeFrameComposers(std::move(project), composerSetup, composeThreadCount(options)));
    return {};
}

// Whose temporaries an export into `outputPath` takes: those of every movie
// with the same extension (in any case), or of the same name where the output
// has no extension.
SweptDestinations exportDestinations(const fs::path& outputPath) {
    const std::string extension = outputPath.extension().string();
    if (extension.empty()) return {.names = {outputPath.filename().string()}, .extension = {}};
    return {.names = {}, .extension = extension};
}

// The written side of one export: a temporary file beside the destination (with
// no name where the file system allows), its writer and the audio fed into it.
struct ExportOutput {
    // What killed exports left in the destination's folder, taken away first.
    StaleTemporarySweep staleTemporaries;
    std::unique_ptr<TemporaryFile> temporary;
    ExportWriter file;
    std::optional<ExportAudioTrack> audio;
};

Result<void, ExportError> openOutput(ExportOutput& output, const fs::path& outputPath, const CheckedExport& checked,
                                     const ExportPlan& plan, const VideoExportService::Options& options) {
    // Where the file system makes no files without a name, a killed export leaves
    // its named one; the next export into the folder takes those away (only
    // temporaries of ours, of a movie's name, that no one writes or holds).
    output.staleTemporaries = TemporaryFile::removeStale(
        outputPath.parent_path().empty() ? fs::path(".") : outputPath.parent_path(), exportDestinations(outputPath));
    int createError = 0;
    // A file with no name: a killed or crashed export leaves nothing behind. Its
    // permissions are those of any program's new file (the umask applies).
    auto temporary = TemporaryFile::createUnnamedBeside(outputPath, std::nullopt, &createError);
    if (!temporary) {
        // The card leads with the cause; the folder's path goes to the tooltip and the log.
        return fail(ExportError::platform("Could not create the file: " + std::string(std::strerror(createError)),
                                          temporary.error()));
    }
    output.temporary = std::move(*temporary);
    // The writer opens it by its path; its descriptor stays open until the move.
    auto opened = openWriter(output.temporary->path(), checked.output, checked.source.hasAudio, options);
    if (!opened) {
        return fail(opened.error());
    }
    output.file = std::move(*opened);
    if (output.file.audioInput) {
        auto reader = MediaReader::open(checked.videoPath);
        if (!reader) {
            output.file.writer->cancelWriting();
            return fail(unreadableSource(reader.error().message, checked.videoPath));
        }
        output.audio.emplace(std::move(*reader), *output.file.writer, *output.file.audioInput, plan,
                             checked.output.fps);
    }
    return {};
}

// The frame loop and the finishing of one export, on the export's thread.
class ExportRun {
public:
    ExportRun(VideoExportService& service, FramePipeline& pipeline, ExportOutput& output, const ExportPlan& plan,
              int fps)
        : service_(service), pipeline_(pipeline), output_(output), writer_(*output.file.writer),
          videoInput_(output.file.videoInput), audioInput_(output.file.audioInput), audio_(output.audio), plan_(plan),
          fps_(fps) {}

    // Every planned frame in order, the audio fed alongside.
    Result<void, ExportError> runFrames(const std::function<void(double)>& progress) {
        int64_t globalFrameIndex = 0;
        const double total = double(std::max<int64_t>(1, plan_.totalFrames));
        for (int64_t expected = 0; expected < plan_.totalFrames; ++expected) {
            std::optional<ComposedFrame> frame = pipeline_.next([this] { return cancelled(); });
            if (!frame) {
                if (cancelled()) {
                    return cancelWith(ExportError::cancelled());
                }
                return cancelWith(pipeline_.error().value_or(ExportError::platform("Could not compose the export")));
            }
            const FrameJob& job = frame->job;
            const ExportRangePlan& r = plan_.ranges[job.rangeIndex];
            if (job.k == 0) {
                if (cancelled()) {
                    return cancelWith(ExportError::cancelled());
                }
                log("Range " + std::to_string(job.rangeIndex) + ": " + logNumber(r.range.start) + "-" +
                    logNumber(r.range.end) + ", duration=" + logNumber(r.length()) +
                    ", outputOffset=" + logNumber(r.outputOffset));
            }
            if (cancelled()) {
                return cancelWith(ExportError::cancelled());
            }
            if (job.k % 120 == 0) {
                log("  frame " + std::to_string(job.k) + "/" + std::to_string(r.frameCount) +
                    " src=" + logFixed2(job.src) + " out=" + logFixed2(job.out) + " writerOK=" + writerStatusText() +
                    " readerOK=" + std::to_string(static_cast<int>(job.readerStatus)));
            }
            if (!frame->yuv.isEmpty()) {
                if (auto appended = append(*frame, r); !appended) {
                    return appended;
                }
                ++globalFrameIndex;
                if (progress) {
                    progress(std::min(1.0, double(globalFrameIndex) / total));
                }
            }
            if (job.k == r.frameCount - 1) {
                log("Range " + std::to_string(job.rangeIndex) +
                    " COMPLETE. globalFrameIndex=" + std::to_string(globalFrameIndex));
            }
        }
        pipeline_.stop();
        if (auto failure = pipeline_.error()) {
            return cancelWith(*failure);
        }
        if (cancelled()) {
            return cancelWith(ExportError::cancelled());
        }
        return {};
    }

    // The rest of the kept audio, the trailer, the file into place.
    Result<void, ExportError> finish(const fs::path& outputPath) {
        // Damaged packets the decoders skipped show as the picture (or sound) before
        // them; the export goes on, and says how many.
        const int64_t lostVideo = pipeline_.lostPacketCount();
        if (lostVideo > 0) {
            log("Screen recording: " + std::to_string(lostVideo) + " damaged video packets skipped");
        }
        log(std::string("All ranges done, draining remaining audio. globalAudioExhausted=") +
            (audio_ && audio_->exhausted() ? "true" : "false"));
        if (audio_) {
            // Reads to the end of the kept audio; appends never block, so this ends.
            while (!audio_->exhausted()) {
                if (cancelled()) {
                    return cancelWith(ExportError::cancelled());
                }
                audio_->pump(std::nullopt, 64);
            }
            if (audio_->error()) {
                return cancelWith(*audio_->error());
            }
        }
        writer_.markAsFinished(videoInput_);
        if (audioInput_ && !audioMarkedFinished_) {
            writer_.markAsFinished(*audioInput_);
        }
        if (audio_ && audio_->lostPacketCount() > 0) {
            log("Screen recording: " + std::to_string(audio_->lostPacketCount()) + " damaged audio packets skipped");
        }
        log("All ranges done, finishing writer...");
        auto finished = writer_.finishWriting();
        log("Export DONE. writerStatus=" + writerStatusText());
        if (!finished) {
            return fail(ExportError::platform(finished.error().message));
        }
        if (auto moved = output_.temporary->moveOver(outputPath); !moved) {
            return fail(ExportError::platform("Could not move the export into place: " + moved.error()));
        }
        return {};
    }

private:
    bool cancelled() const { return service_.isCancelled(); }
    void log(const std::string& message) { service_.log(message); }
    std::string writerStatusText() const { return std::to_string(static_cast<int>(writer_.status())); }

    Result<void, ExportError> cancelWith(ExportError error) {
        pipeline_.stop();
        writer_.cancelWriting();
        return fail(std::move(error));
    }

    // Waits for room in the encoder's queue, then hands it the frame and feeds the
    // audio up to the frame's source time.
    Result<void, ExportError> append(ComposedFrame& frame, const ExportRangePlan& r) {
        const FrameJob& job = frame.job;
        if (auto waited = waitForWriter(job); !waited) {
            return waited;
        }
        if (writer_.status() != MediaWriterStatus::writing) {
            return cancelWith(
                ExportError::platform(writer_.error().value_or(MediaError{"The movie writer stopped"}).message));
        }
        const double pts = framePresentationTime(r.firstFrame + job.k, fps_);
        if (!writer_.appendVideoFrame(videoInput_, std::move(frame.yuv), pts)) {
            return cancelWith(ExportError::platform(
                writer_.error().value_or(MediaError{"The movie writer refused a frame"}).message));
        }
        if (audio_ && !audio_->exhausted()) {
            audio_->pump(job.src, 0);
        }
        if (audio_ && audio_->error()) {
            return cancelWith(*audio_->error());
        }
        return {};
    }

    // Feeds audio while the encoder is busy, never hangs.
    Result<void, ExportError> waitForWriter(const FrameJob& job) {
        int pass = 0;
        while (!writer_.isReadyForMoreMediaData(videoInput_)) {
            ++pass;
            if (pass % 100 == 0) {
                log("  WAITING for writer (count=" + std::to_string(pass) + ") frame=" + std::to_string(job.k) +
                    " writerStatus=" + writerStatusText() +
                    " audioExhausted=" + (audio_ && audio_->exhausted() ? "true" : "false"));
            }
            if (cancelled()) {
                return cancelWith(ExportError::cancelled());
            }
            if (writer_.status() != MediaWriterStatus::writing) {
                break;  // a failed writer takes nothing more; reported by the caller
            }
            if (audio_ && audio_->error()) {
                return cancelWith(*audio_->error());
            }
            if (audio_ && !audio_->exhausted()) {
                audio_->pump(std::nullopt, 1);
            } else if (audio_ && !audioMarkedFinished_) {
                writer_.markAsFinished(*audioInput_);
                audioMarkedFinished_ = true;
                log("  Audio marked finished (exhausted during writer wait)");
            } else {
                // Wakes as soon as the encoder takes a frame, at the latest after 10 ms.
                writer_.waitUntilReady(videoInput_, kWriterWaitMs);
            }
        }
        return {};
    }

    VideoExportService& service_;
    FramePipeline& pipeline_;
    ExportOutput& output_;
    MediaWriter& writer_;
    const int videoInput_;
    const std::optional<int> audioInput_;
    std::optional<ExportAudioTrack>& audio_;
    const ExportPlan& plan_;
    const int fps_;
    bool audioMarkedFinished_ = false;
};

}  // namespace

int VideoExportService::screenDecoderThreads(const Options& options, int sourceWidth, int sourceHeight,
                                             int usableCpus) {
    if (options.decoderThreads > 0) {
        return options.decoderThreads;
    }
    const bool large = int64_t(sourceWidth) * sourceHeight > kOneThreadDecodePixels;
    return large && usableCpus > 4 ? 2 : 1;
}

VideoExportService::VideoExportService() : debugLog_(ExportDebugLog::defaultPath()) {}
VideoExportService::VideoExportService(fs::path logPath) : debugLog_(std::move(logPath)) {}

Result<void, ExportError> VideoExportService::exportProject(EditProject project, const fs::path& outputPath,
                                                            const std::function<void(double)>& progress,
                                                            const Options& options) {
    auto checked = validate(project, options);
    if (!checked) {
        return fail(checked.error());
    }
    auto planned = plan(project, *checked);
    if (!planned) {
        return fail(planned.error());
    }
    const ExportPlan& framePlan = *planned;
    // Keyframes and events go to output time through the same held trim.
    project.trimState = framePlan.trim;

    const FramePipeline::Setup setup = pipelineSetup(project, *checked, framePlan, options);
    FramePipeline pipeline(setup);
    if (auto started = startPipeline(pipeline, std::move(project), *checked, !setup.cameraPath.empty(), options);
        !started) {
        return started;
    }

    ExportOutput output;
    if (auto opened = openOutput(output, outputPath, *checked, framePlan, options); !opened) {
        return opened;
    }
    // Whatever way this returns, the compose threads are stopped before the writer goes.
    struct StopPipelineFirst {
        FramePipeline& pipeline;
        ~StopPipelineFirst() { pipeline.stop(); }
    } stopPipelineFirst{pipeline};
    pipeline.attachWriter(output.file.writer.get(), output.file.videoInput);

    debugLog_.truncate();
    for (const std::string& name : output.staleTemporaries.removed) {
        log("Removed " + name + ", left by an export that did not finish");
    }
    for (const std::string& problem : output.staleTemporaries.problems) {
        qCWarning(lcExport, "Ostraval: %s", problem.c_str());
        log(problem);
    }
    log("Export start: " + std::to_string(framePlan.ranges.size()) + " ranges, totalFrames=" +
        std::to_string(framePlan.totalFrames) + ", outputDuration=" + logNumber(framePlan.outputDuration));
    log("Keep ranges: " + keepRangesText(framePlan));
    if (checked->source.readable.stop != ReadableVideoEnd::Stop::none) {
        log(std::string("Screen recording: its video ") +
            (checked->source.readable.stop == ReadableVideoEnd::Stop::damaged ? "is damaged" : "stops") + " at " +
            logNumber(checked->source.readable.seconds) + " s; the export ends there at the latest");
    }
    if (std::isfinite(setup.cameraShownUntil)) {
        log("Camera recording: its pictures stop at " + logNumber(setup.cameraShownUntil) +
            " s on the recording's clock; the bubble is left out from there");
    }

    ExportRun run(*this, pipeline, output, framePlan, checked->output.fps);
    if (auto ran = run.runFrames(progress); !ran) {
        return ran;
    }
    return run.finish(outputPath);
}
