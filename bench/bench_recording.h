// The benches' generated recording: a 1080p60 screen video with a tone, written as
// the capture writes it on this machine, a camera file, cursor moves, clicks and key
// presses, keyframes and cuts, and the project the editor would hand the export for it.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QPainter>

#include "model/edit_project.h"
#include "model/recording_metadata.h"
#include "platform/media/media_writer.h"
#include "platform/usable_cpu_count.h"
#include "recording/capture_codec_choice.h"

#include "../tests/export/recorded_project.h"

namespace bench_recording {

namespace fs = std::filesystem;

// Prints "bench: " and the message to stderr, then exits with status 1, so a bench stops at the
// first failed generation step instead of timing a half-written folder.
[[noreturn]] inline void fail(const std::string& message) {
    std::fprintf(stderr, "bench: %s\n", message.c_str());
    std::exit(1);
}

// Screen-like moving content: a desktop, windows with lines of "text", a window
// that slides and a counter that changes every frame.
inline void paintScreen(QImage& image, int k, int fps) {
    // The painter ends when the function returns, before the caller hands the image's bits to the
    // writer.
    QPainter p(&image);
    const int w = image.width();
    const int h = image.height();
    // The full-size fill clears the previous frame, so the same image can be reused for every
    // frame.
    p.fillRect(0, 0, w, h, QColor(40, 60, 90));
    const double t = double(k) / fps;
    for (int win = 0; win < 3; ++win) {
        // Only window 1 slides: its left edge swings 200 points either side of 640, reaching 840
        // at t = π/2 s.
        const int x = 80 + win * 560 + (win == 1 ? int(200 * std::sin(t)) : 0);
        const int y = 100 + win * 120;
        p.fillRect(x, y, 520, 640, QColor(245, 245, 245));
        p.fillRect(x, y, 520, 32, QColor(210, 210, 215));
        for (int line = 0; line < 24; ++line) {
            const int len = 80 + ((line * 97 + win * 31 + (win == 2 ? k / 6 : 0)) % 380);
            p.fillRect(x + 20, y + 50 + line * 24, len, 10, QColor(60, 60, 70));
        }
    }
    p.fillRect(w - 300, h - 120, 260, 80, QColor(20, 20, 20));
    p.setPen(Qt::white);
    p.setFont(QFont("DejaVu Sans", 36));
    // The frame number drawn here changes on every frame, so no two frames are identical.
    p.drawText(QRect(w - 300, h - 120, 260, 80), Qt::AlignCenter, QString::number(k));
}

// The codec and preset the capture chooses for a 1080p60 recording on this machine now.
inline CaptureEncoding machineEncoding() { return CaptureCodecChoice::shared().choose(1920, 1080, 60); }

// The screen video is encoded as `encoding` with the rest of the capture's writer
// settings (bit rate, key frames, fragments).
inline void generateRecording(const fs::path& folder, double seconds,
                              const CaptureEncoding& encoding = machineEncoding()) {
    fs::create_directories(folder);
    const int w = 1920, h = 1080, fps = 60;
    // Truncates toward zero: 10 s gives 600 frames, and 10.01 s gives 600 too.
    const int frames = int(seconds * fps);
    {
        // The capture's own settings for this size, rate and encoding, so the benches decode what
        // a real recording holds.
        const CaptureWriterSettings settings = captureWriterSettings(w, h, fps, encoding);
        auto writer = MediaWriter::create(folder / "video.mov", settings.fileType, settings.writerOptions);
        if (!writer) fail(writer.error().message);
        auto video = (*writer)->addVideoInput(settings.video);
        auto audio = (*writer)->addAudioInput({48000, 1, 128'000});
        if (!video || !audio) fail("could not add the inputs");
        if (!(*writer)->startWriting()) fail("could not start writing the recording");
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        // 800 samples per frame is 48000 / 60, which keeps the tone in step with the video
        // timestamps.
        std::vector<float> tone(800);
        for (int k = 0; k < frames; ++k) {
            paintScreen(image, k, fps);
            // Polls every millisecond until the writer takes more input, instead of dropping or
            // queueing frames here.
            while (!(*writer)->isReadyForMoreMediaData(*video)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            (*writer)->appendPixelBuffer(*video, image.constBits(), int(image.bytesPerLine()), w, h, double(k) / fps);
            for (size_t i = 0; i < tone.size(); ++i) {
                // The sample index runs on across frames, so the 440 Hz sine has no break at frame
                // edges: for k = 1 and i = 0, s = 800 / 48000 = 1/60 s.
                const double s = double(k * 800 + int(i)) / 48000;
                tone[i] = 0.3f * float(std::sin(2 * M_PI * 440 * s));
            }
            (*writer)->appendAudioSamples(*audio, tone.data(), int(tone.size()), AudioSampleFormat::float32, 48000, 1,
                                          double(k) / fps);
        }
        // The finish happens inside the block, so this writer is finished and released before the
        // camera file is started.
        auto done = (*writer)->finishWriting();
        if (!done) fail(done.error().message);
    }
    {
        auto writer = MediaWriter::create(folder / "camera.mov", MediaFileType::quickTimeMovie);
        if (!writer) fail(writer.error().message);
        auto video = (*writer)->addVideoInput({VideoCodec::h264, 640, 480, 2'000'000, 30, {}, 8});
        if (!video || !(*writer)->startWriting()) fail("could not start the camera file");
        QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
        // The camera runs at 30 frames a second over the same length, so 10 s gives 300 frames.
        for (int c = 0; c < int(seconds * 30); ++c) {
            image.fill(QColor(90, 70, 60));
            QPainter p(&image);
            p.setBrush(QColor(230, 190, 160));
            p.drawEllipse(QPointF(320 + 40 * std::sin(c / 15.0), 240), 140, 170);
            // The painter is ended before the bits are handed to the writer, so the ellipse is
            // fully drawn into them.
            p.end();
            while (!(*writer)->isReadyForMoreMediaData(*video)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            (*writer)->appendPixelBuffer(*video, image.constBits(), int(image.bytesPerLine()), 640, 480, c / 30.0);
        }
        if (!(*writer)->finishWriting()) fail("could not finish the camera file");
    }
    RecordingMetadata metadata;
    metadata.duration = seconds;
    metadata.screenWidth = w;
    metadata.screenHeight = h;
    metadata.hasCameraRecording = true;
    metadata.hasAudioRecording = true;
    metadata.cameraStartDelay = 0.2;
    // Every second frame gives 30 moves a second. The path stays within x 360 to 1560 and y 240 to
    // 840, inside the 1920 × 1080 screen.
    for (int k = 0; k < frames; k += 2) {
        const double t = double(k) / fps;
        CursorEvent e;
        e.timestamp = t;
        e.x = 960 + 600 * std::cos(t * 0.8);
        e.y = 540 + 300 * std::sin(t * 1.3);
        metadata.cursorEvents.push_back(e);
        // Once a second (k = 0, 60, 120 …) a click is added at the move's position.
        if (k % fps == 0) {
            e.eventType = CursorEventType::leftClick;
            metadata.cursorEvents.push_back(e);
        }
        // A key goes down every half second, with letters cycling from 'a': k = 0 gives 'a' and k
        // = 30 gives 'b'. Every third key, starting with the first, carries the modifier bits
        // 0x100000; the others carry none.
        if (k % (fps / 2) == 0) {
            CursorEvent key = e;
            key.eventType = CursorEventType::keyDown;
            key.keyCharacter = std::string(1, char('a' + (k / 30) % 26));
            key.keyModifiers = (k / 30) % 3 == 0 ? 0x100000u : 0u;
            metadata.cursorEvents.push_back(key);
        }
    }
    if (auto saved = saveRecordingMetadata(metadata, folder); !saved) fail(saved.error());

    EditProject project;
    project.recordingPath = folder;
    project.cameraSettings.enabled = true;
    project.cursorSettings.showClickEffect = true;
    project.cursorSettings.showKeystrokes = true;
    // There are three zooms of 2 s each, at 1–3 s, 4–6 s and 7–9 s, with the 960 × 540 rectangle's
    // left edge at 400, 700 and 1000.
    for (int i = 0; i < 3; ++i) {
        ZoomKeyframe keyframe;
        keyframe.timestamp = 1.0 + i * 3.0;
        keyframe.endTime = keyframe.timestamp + 2.0;
        keyframe.rect = Rect(400 + i * 300, 200, 960, 540);
        keyframe.transitionDuration = 0.4;
        keyframe.easingType = EasingType::easeInOut;
        project.keyframes.push_back(keyframe);
    }
    // The cuts scale with the length: for 10 s they fall at 3–4 s and 7–7.5 s, so the second cut
    // overlaps the third zoom.
    project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), seconds * 0.3, seconds * 0.4});
    project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), seconds * 0.7, seconds * 0.75});
    if (auto saved = project.save(); !saved) fail(saved.error());
}

// What the editor would hand the export for a recording folder.
inline EditProject loadProject(const fs::path& folder) { return export_test::recordedProject(folder); }

}  // namespace bench_recording
