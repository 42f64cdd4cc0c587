// Output sizes a hand-edited project or settings file may hold, opened in the
// editor: the preview, the automatic zoom and a new project take the size through
// the export's check, so each either draws at a size the export writes or says
// what the export says, and nothing draws a frame, a shadow or a kernel sized by
// the stored number itself.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <string>

#include "editor/preview_canvas.h"
#include "editor_test_support.h"
#include "../export/composition_looks.h"
#include "../ui/save_grab.h"
#include "model/recording_metadata.h"

using namespace editor_test;
using namespace composition_looks;

namespace {

constexpr double kShownAt = 1.0;

// A project that shows everything drawn at a length of the output's: the camera
// bubble with its shadow, the key caps, the cursor and its click.
EditProject everythingShown(Size resolution, bool autoAspectRatio = false) {
    EditProject project;
    project.outputSettings.resolution = resolution;
    project.outputSettings.autoAspectRatio = autoAspectRatio;
    project.cameraSettings.enabled = true;
    project.cameraSettings.shadowEnabled = true;
    project.cursorSettings.showCursor = true;
    project.cursorSettings.showClickEffect = true;
    project.cursorSettings.showKeystrokes = true;
    project.appearanceSettings.shadowEnabled = true;
    return project;
}

RecordingMetadata keysAndClicks() {
    RecordingMetadata metadata;
    metadata.screenWidth = 640;
    metadata.screenHeight = 360;
    metadata.duration = 10;
    metadata.cursorEvents = {event(0.2, 320, 180, CursorEventType::move),
                             event(0.9, 330, 170, CursorEventType::leftMouseDown), key(0.95, "k", 0x100000)};
    return metadata;
}

class HostileOutputSize : public EditorTest {
protected:
    void TearDown() override {
        canvas_.reset();
        EditorTest::TearDown();
    }
    // Opens the recording with `project`, a screen and a camera picture and a key
    // press on screen, and a canvas of a small window's size composed once.
    PreviewCanvas& openAndCompose(const EditProject& project) {
        canvas_.reset();
        writeMetadata(keysAndClicks());
        writeText(folder_ / "camera.mov", "x");
        writeProject(project);
        openLoaded(10, QSize(640, 360));
        screen()->showFrame(testFrame(640, 360));
        camera()->showFrame(cameraFrame());
        vm_->seek(kShownAt);
        canvas_ = std::make_unique<PreviewCanvas>(vm_.get());
        canvas_->resize(320, 200);
        canvas_->composeIfNeeded();
        return *canvas_;
    }
    std::unique_ptr<PreviewCanvas> canvas_;
};

// Sizes the export refuses: the canvas draws nothing and shows the export's message,
// painting it stays quick and small, and Generate says the same and plans nothing.
TEST_F(HostileOutputSize, SizesTheExportRefusesAreShownAsItsMessage) {
    const double denormal = std::numeric_limits<double>::denorm_min();
    const double twoTo53Plus1 = 9007199254740993.0;
    struct Case {
        const char* name;
        Size resolution;
        bool autoAspectRatio;
        const char* shown;  // the size as the message gives it
    } cases[] = {
        {"1e-200", {1e-200, 1e-200}, false, "1e-200 x 1e-200"},
        {"a thousandth", {0.001, 0.001}, false, "0.001 x 0.001"},
        {"a half", {0.5, 0.5}, false, "0.5 x 0.5"},
        {"zero", {0, 0}, false, "0.0 x 0.0"},
        {"negative zero", {-0.0, -0.0}, false, "-0.0 x -0.0"},
        {"denormal", {denormal, denormal}, false, "5e-324 x 5e-324"},
        {"1e308", {1e308, 1e308}, false, "1e+308 x 1e+308"},
        {"-1e308", {-1e308, -1e308}, false, "-1e+308 x -1e+308"},
        {"2^53 + 1", {twoTo53Plus1, twoTo53Plus1}, false, "9007199254740992.0 x 9007199254740992.0"},
        {"tiny height, automatic width", {1920, 1e-200}, true, "0.0 x 1e-200"},
        {"zero width only", {0, 1080}, false, "0.0 x 1080.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditProject project = everythingShown(c.resolution, c.autoAspectRatio);
        project.keyframes = {keyframe(Rect(0, 0, 320, 180), 0, 5)};
        PreviewCanvas& canvas = openAndCompose(project);
        const std::vector<ZoomKeyframe> stored = vm_->project().keyframes;
        ASSERT_EQ(stored.size(), 1u);

        const Result<Size, ExportError> output = vm_->outputSize();
        ASSERT_FALSE(output.ok());
        EXPECT_EQ(output.error().code, ExportError::Code::invalidOutputSize);
        const std::string message = output.error().errorDescription();
        EXPECT_NE(message.find(c.shown), std::string::npos) << message;
        EXPECT_TRUE(canvas.composedImage().isNull());
        EXPECT_EQ(canvas.outputSizeProblem(), message);
        // Painted with the message; a click on it adds no waypoint.
        const QImage painted = canvas.grab().toImage();
        EXPECT_FALSE(painted.isNull());
        saveGrab(canvas, "preview", QStringLiteral("refused_size_%1").arg(QString::fromUtf8(c.name)));
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, canvas.rect().center());
        EXPECT_EQ(vm_->project().keyframes, stored);

        // The raw mode and a new canvas size draw nothing either.
        vm_->setCanvasMode(CanvasMode::raw);
        canvas.resize(640, 400);
        canvas.composeIfNeeded();
        EXPECT_TRUE(canvas.composedImage().isNull());
        EXPECT_EQ(canvas.composeCount(), 0);

        // Generate: no run, the export's words, the keyframes as they were.
        AutoZoomViewModel* autoZoom = vm_->autoZoomViewModel();
        QSignalSpy errorChanged(autoZoom, &AutoZoomViewModel::errorChanged);
        vm_->generateAutoZoom();
        EXPECT_FALSE(vm_->isGenerating());
        ASSERT_TRUE(autoZoom->error().has_value());
        EXPECT_EQ(autoZoom->error()->toStdString(), message);
        EXPECT_EQ(errorChanged.count(), 1);
        EXPECT_EQ(vm_->project().keyframes, stored);

        // A size the export writes ends the refusal: the canvas draws again.
        OutputSettings fixed = vm_->project().outputSettings;
        fixed.resolution = {1280, 720};
        fixed.autoAspectRatio = false;
        vm_->setOutputSettings(fixed);
        EXPECT_FALSE(autoZoom->error().has_value());
        EXPECT_FALSE(canvas.outputSizeProblem().has_value());
        canvas.composeIfNeeded();
        EXPECT_FALSE(canvas.composedImage().isNull());
        startOver();
    }
}

// The smallest and the largest sizes the export writes, drawn on a small canvas: the
// drawing scale from a 2-pixel output is held, so the key caps' font, the bubble's
// shadow and the cursor's blur stay the canvas's size; Generate plans for the size.
TEST_F(HostileOutputSize, ExtremeSizesTheExportWritesAreDrawnAtTheCanvasSize) {
    struct Case {
        Size size;
        bool drawn;  // false: the canvas holds under 2 pixels of so narrow an aspect
    } cases[] = {{{2, 2}, true}, {{8192, 8192}, true}, {{2, 8192}, false}, {{8192, 2}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + " x " + std::to_string(c.size.height));
        PreviewCanvas& canvas = openAndCompose(everythingShown(c.size));
        ASSERT_TRUE(vm_->outputSize().ok());
        EXPECT_EQ(vm_->outputSize().value(), c.size);
        EXPECT_FALSE(canvas.outputSizeProblem().has_value());
        const QImage composed = canvas.composedImage();
        EXPECT_EQ(composed.isNull(), !c.drawn);
        EXPECT_LE(composed.width(), 320);
        EXPECT_LE(composed.height(), 200);
        EXPECT_FALSE(canvas.grab().toImage().isNull());

        QSignalSpy finished(vm_.get(), &EditorViewModel::autoZoomFinished);
        vm_->generateAutoZoom();
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_FALSE(vm_->autoZoomViewModel()->error().has_value());
        for (const ZoomKeyframe& k : vm_->project().keyframes) {
            // Zooms of the export's aspect inside the 640 x 360 video.
            EXPECT_GT(k.rect.width(), 0);
            EXPECT_LE(k.rect.width(), 640);
            EXPECT_LE(k.rect.height(), 360);
        }
        startOver();
    }
}

// The settings file's output size goes into a new recording's project only as the
// export can write it: a refused size takes the default one, a frame rate the export
// refuses the default one; the editor after Stop draws the key press at that size.
TEST_F(HostileOutputSize, SettingsTheExportRefusesDoNotPassIntoANewProject) {
    struct Case {
        const char* name;
        OutputSettings stored;
        OutputSettings project;
    } cases[] = {
        {"a thousandth", {{0.001, 0.001}, 60, false}, {{1920, 1080}, 60, false}},
        {"1e-200, automatic width", {{1e-200, 1e-200}, 30, true}, {{1920, 1080}, 30, true}},
        {"1e308", {{1e308, 1e308}, 60, false}, {{1920, 1080}, 60, false}},
        {"odd sides", {{1281, 719}, 24, false}, {{1282, 720}, 24, false}},
        {"no frame rate", {{2560, 1440}, 0, false}, {{2560, 1440}, 60, false}},
        {"written as it is", {{3840, 2160}, 120, false}, {{3840, 2160}, 120, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        settings.outputSettings = c.stored;
        settings.cameraSettings.enabled = true;
        settings.cursorSettings.showKeystrokes = true;
        ASSERT_TRUE(settings.saveTo(settingsFile()).ok());
        writeMetadata(keysAndClicks());
        writeText(folder_ / "camera.mov", "x");
        fs::remove(projectFile());
        openLoaded(10, QSize(640, 360));
        EXPECT_EQ(vm_->project().outputSettings, c.project);
        ASSERT_TRUE(vm_->outputSize().ok());

        screen()->showFrame(testFrame(640, 360));
        camera()->showFrame(cameraFrame());
        vm_->seek(kShownAt);
        PreviewCanvas canvas(vm_.get());
        canvas.resize(320, 200);
        canvas.composeIfNeeded();
        EXPECT_FALSE(canvas.composedImage().isNull());
        startOver();
    }
}

}  // namespace
