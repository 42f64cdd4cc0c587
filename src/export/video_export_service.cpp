#include "export/video_export_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "export/export_audio_track.h"
#include "export/export_timeline.h"
#include "export/frame_composer_factory.h"
#include "export/frame_pipeline.h"
#include "model/temporary_file.h"
#include "platform/media/media_reader.h"
#include "platform/media/media_writer.h"
#include "platform/usable_cpu_count.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWriterWaitMs = 10;

// What the screen recording holds, read once before anything else.
struct SourceInfo {
    double duration = 0;
    int width = 0;
    int height = 0;
    bool hasAudio = false;
};

Result<SourceInfo, ExportError> probeSource(const fs::path& videoPath) {
    auto probe = MediaReader::open(videoPath);
    if (!probe) {
        return fail(ExportError::platform(probe.error().message));
    }
    if (!(*probe)->hasVideo()) {
        return fail(ExportError::noVideoTrack());
    }
    return SourceInfo{(*probe)->durationSeconds(), (*probe)->videoWidth(), (*probe)->videoHeight(),
                      (*probe)->hasAudio()};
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
        return fail(ExportError{ExportError::Code::invalidFrameRate, std::to_string(fps)});
    }
    const double width = project.outputSettings.outputWidth(source.width, source.height);
    const double height = project.outputSettings.resolution.height;
    const bool sizeOk = std::isfinite(width) && std::isfinite(height) && width >= 2 && height >= 2 &&
                        width <= OutputSettings::kMaxDimension && height <= OutputSettings::kMaxDimension;
    const int w = sizeOk ? static_cast<int>(width) : 0;
    const int h = sizeOk ? static_cast<int>(height) : 0;
    if (!sizeOk || w % 2 || h % 2) {
        return fail(ExportError{ExportError::Code::invalidOutputSize, logNumber(width) + " x " + logNumber(height)});
    }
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
    videoSettings.codec = VideoCodec::hevc;
    videoSettings.width = output.width;
    videoSettings.height = output.height;
    videoSettings.averageBitRate = exportBitRate(output.width, output.height);
    videoSettings.expectedFrameRate = output.fps;
    videoSettings.encoderPreset = options.encoderPreset;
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

}  // namespace

VideoExportService::VideoExportService() : debugLog_(ExportDebugLog::defaultPath()) {}
VideoExportService::VideoExportService(fs::path logPath) : debugLog_(std::move(logPath)) {}

Result<void, ExportError> VideoExportService::exportProject(EditProject project, const fs::path& outputPath,
                                                            const std::function<void(double)>& progress,
                                                            const Options& options) {
    // --- validate: the source and the output format, before anything is written ---
    const fs::path videoPath = project.recordingPath / "video.mov";
    auto source = probeSource(videoPath);
    if (!source) {
        return fail(source.error());
    }
    auto output = checkedOutputFormat(project, *source);
    if (!output) {
        return fail(output.error());
    }

    // --- plan: keep ranges and their frames ---
    const ExportPlan plan = makeExportPlan(project.trimState, source->duration, output->fps);
    if (plan.ranges.empty()) {
        return fail(source->duration > 0 ? ExportError::nothingKept() : ExportError::noVideoTrack());
    }
    // Keyframes and events go to output time through the same held trim.
    project.trimState = plan.trim;
    const fs::path cameraPath = project.recordingPath / "camera.mov";
    std::error_code existsError;
    const bool useCamera = project.cameraSettings.enabled && fs::exists(cameraPath, existsError);

    // --- decoding starts first, then one composer per compose thread ---
    FramePipeline::Setup pipelineSetup;
    pipelineSetup.videoPath = videoPath;
    pipelineSetup.cameraPath = useCamera ? cameraPath : fs::path();
    pipelineSetup.cameraStartDelay = project.cameraStartDelay;
    pipelineSetup.plan = &plan;
    pipelineSetup.fps = output->fps;
    pipelineSetup.sourceWidth = source->width;
    pipelineSetup.sourceHeight = source->height;
    pipelineSetup.outputWidth = output->width;
    pipelineSetup.outputHeight = output->height;
    pipelineSetup.decoderThreads = options.decoderThreads;
    FramePipeline pipeline(pipelineSetup);
    if (auto opened = pipeline.open(); !opened) {
        return opened;
    }
    pipeline.startDecoding();

    FrameComposerSetup composerSetup;
    composerSetup.sourceSize = Size{double(source->width), double(source->height)};
    composerSetup.outputSize = Size{double(output->width), double(output->height)};
    composerSetup.outputClock = true;
    composerSetup.sourceDuration = source->duration;
    composerSetup.hasCameraRecording = useCamera;
    std::vector<ExportFrameComposer> composers;
    const int threads = composeThreadCount(options);
    composers.reserve(threads);
    for (int i = 0; i < threads; ++i) {
        composers.push_back(makeFrameComposer(project, composerSetup));
    }
    pipeline.startComposing(std::move(composers));

    // --- open the writer, on a temporary file beside the destination ---
    auto temporary = TemporaryFile::createBeside(outputPath);
    if (!temporary) {
        return fail(ExportError::platform("Could not create the export file: " + temporary.error()));
    }
    (*temporary)->close();  // the writer opens it by its path
    auto opened = openWriter((*temporary)->path(), *output, source->hasAudio, options);
    if (!opened) {
        return fail(opened.error());
    }
    MediaWriter& writer = *opened->writer;
    const int videoInput = opened->videoInput;
    const std::optional<int> audioInput = opened->audioInput;
    // Whatever way this returns, the compose threads are stopped before the writer goes.
    struct StopPipelineFirst {
        FramePipeline& pipeline;
        ~StopPipelineFirst() { pipeline.stop(); }
    } stopPipelineFirst{pipeline};
    std::optional<ExportAudioTrack> audio;
    if (audioInput) {
        auto reader = MediaReader::open(videoPath);
        if (!reader) {
            writer.cancelWriting();
            return fail(ExportError::platform(reader.error().message));
        }
        audio.emplace(std::move(*reader), writer, *audioInput, plan, output->fps);
    }
    pipeline.attachWriter(&writer, videoInput);

    debugLog_.truncate();
    log("Export start: " + std::to_string(plan.ranges.size()) + " ranges, totalFrames=" +
        std::to_string(plan.totalFrames) + ", outputDuration=" + logNumber(plan.outputDuration));
    log("Keep ranges: " + keepRangesText(plan));

    const auto cancelWith = [&](ExportError error) -> Result<void, ExportError> {
        pipeline.stop();
        writer.cancelWriting();
        return fail(std::move(error));
    };
    const auto cancelled = [&] { return isCancelled_.load(); };
    const auto writerStatusText = [&] { return std::to_string(static_cast<int>(writer.status())); };

    // --- the loop: every planned frame in order, the audio fed alongside ---
    int64_t globalFrameIndex = 0;
    bool audioMarkedFinished = false;
    const double total = double(std::max<int64_t>(1, plan.totalFrames));
    for (int64_t expected = 0; expected < plan.totalFrames; ++expected) {
        std::optional<ComposedFrame> frame = pipeline.next(cancelled);
        if (!frame) {
            if (cancelled()) {
                return cancelWith(ExportError::cancelled());
            }
            return cancelWith(pipeline.error().value_or(ExportError::platform("Could not compose the export")));
        }
        const FrameJob& job = frame->job;
        const ExportRangePlan& r = plan.ranges[job.rangeIndex];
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
            log("  frame " + std::to_string(job.k) + "/" + std::to_string(r.frameCount) + " src=" +
                logFixed2(job.src) + " out=" + logFixed2(job.out) + " writerOK=" + writerStatusText() +
                " readerOK=" + std::to_string(static_cast<int>(job.readerStatus)));
        }
        if (!frame->yuv.isEmpty()) {
            // Writer wait: feed audio while the encoder is busy, never hang.
            int pass = 0;
            while (!writer.isReadyForMoreMediaData(videoInput)) {
                ++pass;
                if (pass % 100 == 0) {
                    log("  WAITING for writer (count=" + std::to_string(pass) + ") frame=" + std::to_string(job.k) +
                        " writerStatus=" + writerStatusText() +
                        " audioExhausted=" + (audio && audio->exhausted() ? "true" : "false"));
                }
                if (cancelled()) {
                    return cancelWith(ExportError::cancelled());
                }
                if (writer.status() != MediaWriterStatus::writing) {
                    break;  // a failed writer takes nothing more; reported below
                }
                if (audio && audio->error()) {
                    return cancelWith(*audio->error());
                }
                if (audio && !audio->exhausted()) {
                    audio->pump(std::nullopt, 1);
                } else if (audio && !audioMarkedFinished) {
                    writer.markAsFinished(*audioInput);
                    audioMarkedFinished = true;
                    log("  Audio marked finished (exhausted during writer wait)");
                } else {
                    // Wakes as soon as the encoder takes a frame, at the latest after 10 ms.
                    writer.waitUntilReady(videoInput, kWriterWaitMs);
                }
            }
            if (writer.status() != MediaWriterStatus::writing) {
                return cancelWith(ExportError::platform(
                    writer.error().value_or(MediaError{"The movie writer stopped"}).message));
            }
            const double pts = framePresentationTime(r.firstFrame + job.k, output->fps);
            if (!writer.appendVideoFrame(videoInput, std::move(frame->yuv), pts)) {
                return cancelWith(ExportError::platform(
                    writer.error().value_or(MediaError{"The movie writer refused a frame"}).message));
            }
            if (audio && !audio->exhausted()) {
                audio->pump(job.src, 0);
            }
            if (audio && audio->error()) {
                return cancelWith(*audio->error());
            }
            ++globalFrameIndex;
            if (progress) {
                progress(std::min(1.0, double(globalFrameIndex) / total));
            }
        }
        if (job.k == r.frameCount - 1) {
            log("Range " + std::to_string(job.rangeIndex) + " COMPLETE. globalFrameIndex=" +
                std::to_string(globalFrameIndex));
        }
    }
    pipeline.stop();
    if (auto failure = pipeline.error()) {
        return cancelWith(*failure);
    }
    if (cancelled()) {
        return cancelWith(ExportError::cancelled());
    }

    // --- finish: the rest of the kept audio, the trailer, the file into place ---
    // Damaged packets the decoders skipped show as the picture (or sound) before
    // them; the export goes on, and says how many.
    const int64_t lostVideo = pipeline.lostPacketCount();
    if (lostVideo > 0) {
        log("Screen recording: " + std::to_string(lostVideo) + " damaged video packets skipped");
    }
    log(std::string("All ranges done, draining remaining audio. globalAudioExhausted=") +
        (audio && audio->exhausted() ? "true" : "false"));
    if (audio) {
        // Reads to the end of the kept audio; appends never block, so this ends.
        while (!audio->exhausted()) {
            if (cancelled()) {
                return cancelWith(ExportError::cancelled());
            }
            audio->pump(std::nullopt, 64);
        }
        if (audio->error()) {
            return cancelWith(*audio->error());
        }
    }
    writer.markAsFinished(videoInput);
    if (audioInput && !audioMarkedFinished) {
        writer.markAsFinished(*audioInput);
    }
    if (audio && audio->lostPacketCount() > 0) {
        log("Screen recording: " + std::to_string(audio->lostPacketCount()) + " damaged audio packets skipped");
    }
    log("All ranges done, finishing writer...");
    auto finished = writer.finishWriting();
    log("Export DONE. writerStatus=" + writerStatusText());
    if (!finished) {
        return fail(ExportError::platform(finished.error().message));
    }
    if (auto moved = (*temporary)->moveOver(outputPath); !moved) {
        return fail(ExportError::platform("Could not move the export into place: " + moved.error()));
    }
    return {};
}
