#include "editor/preview_canvas.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <functional>

#include "editor_test_support.h"
#include "../export/composition_looks.h"
#include "../ui/save_grab.h"
#include "export/export_frame_composer.h"
#include "export/frame_composer_factory.h"
#include "export/yuv_canvas.h"
#include "model/recording_metadata.h"
#include "platform/media/video_frame.h"
#include "ui/dark_theme.h"
#include "ui/theme.h"

using namespace editor_test;
using namespace composition_looks;

namespace {

double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

// The box of the pixels where two pictures of the same size differ clearly (what a
// layer drew over the rest).
QRect differenceBox(const QImage& with, const QImage& without) {
    const QImage x = with.convertToFormat(QImage::Format_RGB32);
    const QImage y = without.convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            if (d > 40) box |= QRect(col, row, 1, 1);
        }
    }
    return box;
}

void expectBoxesAgree(const QRect& canvas, const QRect& exported, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(canvas.isEmpty());
    ASSERT_FALSE(exported.isEmpty());
    EXPECT_LE(std::abs(canvas.left() - exported.left()), 2);
    EXPECT_LE(std::abs(canvas.top() - exported.top()), 2);
    EXPECT_LE(std::abs(canvas.right() - exported.right()), 2);
    EXPECT_LE(std::abs(canvas.bottom() - exported.bottom()), 2);
}

EditProject withoutOverlays(EditProject project) {
    project.cursorSettings.showCursor = false;
    project.cursorSettings.showClickEffect = false;
    project.cursorSettings.showKeystrokes = false;
    project.cameraSettings.enabled = false;
    return project;
}

constexpr double kWallClock = 812345.25;

class PreviewCanvasTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        applyDarkTheme(qtTestApp());
    }
    void TearDown() override {
        canvas_.reset();
        EditorTest::TearDown();
    }
    // Opens the editor on `project` (and `metadata`), shows `frame` and a canvas in
    // the area a 1280 × 800 window gives it, at `time`.
    PreviewCanvas& show(EditProject project, const QImage& frame, double time = 0,
                        std::optional<RecordingMetadata> metadata = std::nullopt, bool camera = false,
                        QSize area = QSize(980, 515)) {
        canvas_.reset();
        if (metadata) writeMetadata(*metadata);
        if (camera) writeText(folder_ / "camera.mov", "x");
        else fs::remove(folder_ / "camera.mov");
        writeProject(std::move(project));
        openLoaded(10, frame.size());
        screen()->showFrame(frame);
        if (this->camera()) this->camera()->showFrame(cameraFrame());
        vm_->seek(time);
        canvas_ = std::make_unique<PreviewCanvas>(vm_.get());
        canvas_->setWallClock([] { return kWallClock; });
        canvas_->resize(area);
        canvas_->composeIfNeeded();
        return *canvas_;
    }
    // The export's composer of `project` (the open recording's) at the export's size.
    ExportFrameComposer exportComposer(const EditProject& project) {
        FrameComposerSetup setup;
        setup.sourceSize = vm_->videoSize();
        setup.outputSize = vm_->outputSize().value();
        setup.sourceDuration = vm_->duration();
        setup.hasCameraRecording = vm_->hasCameraPlayer();
        ExportFrameComposer exporter = makeFrameComposer(project, setup);
        exporter.setWallpaperTime(kWallClock);
        return exporter;
    }
    // The export's frame of the open project at the playhead.
    QImage exportFrame(const EditProject& project, const QImage& frame) {
        ExportFrameComposer exporter = exportComposer(project);
        QImage exported;
        exporter.compose(exported, frame, vm_->currentTime(), camera() ? cameraFrame() : QImage());
        lastExportContent_ = exporter.lastContentRect();
        return exported;
    }
    // The same frame as the export draws it when the decoded picture is yuv420p:
    // composed straight into yuv420p from `frame` converted, then converted back.
    QImage exportFrameViaYuv(const EditProject& project, const QImage& frame) {
        ExportFrameComposer exporter = exportComposer(project);
        const VideoFrame decoded = toYuv(frame);
        VideoFrame composed = VideoFrame::allocate(int(vm_->outputSize().value().width),
                                                   int(vm_->outputSize().value().height), PixelFormat::yuv420p);
        if (decoded.isEmpty() || composed.isEmpty()) {
            ADD_FAILURE() << "could not make the yuv420p pictures";
            return {};
        }
        const std::optional<PlacedImage> bubble =
            camera() ? exporter.cameraBubble(cameraFrame()) : std::optional<PlacedImage>();
        YuvCanvas canvas(composed);
        exporter.compose(canvas, decoded, vm_->currentTime(), bubble);
        return toImage(composed);
    }
    void grab(const QString& state) { saveGrab(*canvas_, "preview", state); }
    std::unique_ptr<PreviewCanvas> canvas_;
    Rect lastExportContent_;
};

TEST_F(PreviewCanvasTest, CanvasFrameAgreesWithTheExportFrameScaledDown) {
    int row = 0;
    for (const Look& look : looks()) {
        SCOPED_TRACE(look.name + " " + std::to_string(row));
        EditProject project;
        RecordingMetadata metadata;
        metadata.screenWidth = look.source.width();
        metadata.screenHeight = look.source.height();
        metadata.duration = 10;
        look.set(project, metadata.cursorEvents);
        const QImage frame = testFrame(look.source.width(), look.source.height());
        PreviewCanvas& canvas = show(project, frame, look.time, metadata, look.camera);
        const QImage preview = canvas.composedImage();
        ASSERT_FALSE(preview.isNull());
        const QSize size = preview.size();

        const QImage exported = exportFrame(vm_->project(), frame);
        const QImage scaled = exported.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LE(meanDifference(preview, scaled), 2.0);
        // The export draws the frame straight into yuv420p when the recording decodes to it.
        const QImage exportedViaYuv = exportFrameViaYuv(vm_->project(), frame);
        ASSERT_EQ(exportedViaYuv.size(), exported.size());
        const QImage scaledViaYuv = exportedViaYuv.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double viaYuvDifference = meanDifference(preview, scaledViaYuv);
        // Any frame in yuv420p is further from the preview than 2 levels on this test
        // pattern's saturated checker (and the blur's border, transparent in the preview,
        // is encoded black): the BGRA frame as the export encodes it (in yuv420p, alpha
        // dropped) is the fair measure, and the yuv420p frame is no further from the preview.
        const QImage encoded = toImage(toYuv(exported)).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double encodedDifference = meanDifference(preview, encoded);
        EXPECT_LE(viaYuvDifference, encodedDifference + 0.5);
        std::printf("%s: preview against the export frame scaled down: bgra %.3f, bgra encoded %.3f, yuv420p %.3f\n",
                    look.name.c_str(), meanDifference(preview, scaled), encodedDifference, viaYuvDifference);
        saveGrab(scaledViaYuv, "preview",
                 QStringLiteral("%1_%2_export_yuv").arg(QString::fromStdString(look.name)).arg(row));

        // The content's box (y down in both for the comparison).
        const double k = size.width() / vm_->outputSize().value().width;
        const Rect& c = canvas.placement().contentRect;
        const Rect& e = lastExportContent_;
        EXPECT_NEAR(c.minX(), e.minX() * k, 2.0);
        EXPECT_NEAR(c.maxX(), e.maxX() * k, 2.0);
        EXPECT_NEAR(c.minY(), e.minY() * k, 2.0);
        EXPECT_NEAR(c.maxY(), e.maxY() * k, 2.0);

        if (look.overlayBox) {
            // What the cursor, ripple, key caps and bubble drew, in each picture.
            const EditProject bare = withoutOverlays(vm_->project());
            ExportFrameComposer plainCanvas = [&] {
                FrameComposerSetup setup;
                setup.sourceSize = vm_->videoSize();
                setup.outputSize = Size{double(size.width()), double(size.height())};
                setup.drawingScale = k;
                return makeFrameComposer(bare, setup);
            }();
            QImage previewBare;
            plainCanvas.setWallpaperTime(kWallClock);
            plainCanvas.compose(previewBare, frame, vm_->currentTime(), QImage());
            const QImage exportedBare =
                exportFrame(bare, frame).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            expectBoxesAgree(differenceBox(preview, previewBare), differenceBox(scaled, exportedBare),
                             look.name.c_str());
        }
        grab(QStringLiteral("%1_%2").arg(QString::fromLatin1(look.name)).arg(row));
        ++row;
    }
}

TEST_F(PreviewCanvasTest, CameraBubbleLiesOverTheKeyCapsInPreviewAndExportAlike) {
    // A square bubble half the frame wide in the bottom-right corner covers the
    // right part of the key-cap pill at the bottom centre.
    EditProject project;
    project.appearanceSettings.backgroundStyle = BackgroundStyle::solidWhite;
    project.cursorSettings.showCursor = false;
    project.cursorSettings.showClickEffect = false;
    project.cursorSettings.showKeystrokes = true;
    project.cursorSettings.keystrokeSize = KeystrokeSize::large;
    project.cameraSettings.enabled = true;
    project.cameraSettings.position = CameraPosition::bottomRight;
    project.cameraSettings.sizeFraction = 0.5;
    project.cameraSettings.cornerRadius = 0;
    project.cameraSettings.shadowEnabled = false;
    RecordingMetadata metadata;
    metadata.screenWidth = 1920;
    metadata.screenHeight = 1080;
    metadata.duration = 10;
    metadata.cursorEvents = {key(0.5, "s", 0x100000), key(0.7, "Return"), key(0.9, "k", 0x60000), key(0.95, "Space")};
    const QImage frame = testFrame(1920, 1080);
    PreviewCanvas& canvas = show(project, frame, 1.0, metadata, true);
    ASSERT_FALSE(canvas.composedImage().isNull());

    struct Picture {
        const char* name;
        QImage whole;  // as the preview or the export draws it
        Size size;
        double drawingScale;
    };
    const QSize previewSize = canvas.composedImage().size();
    const Picture pictures[] = {
        {"preview", canvas.composedImage(), Size{double(previewSize.width()), double(previewSize.height())},
         previewSize.width() / vm_->outputSize().value().width},
        {"export", exportFrame(vm_->project(), frame), vm_->outputSize().value(), 1.0},
    };
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        // The same frame with one overlay layer at a time.
        const auto layers = [&](bool keys, bool bubble) {
            EditProject p = vm_->project();
            p.cursorSettings.showKeystrokes = keys;
            p.cameraSettings.enabled = bubble;
            FrameComposerSetup setup;
            setup.sourceSize = vm_->videoSize();
            setup.outputSize = picture.size;
            setup.drawingScale = picture.drawingScale;
            setup.hasCameraRecording = true;
            ExportFrameComposer composer = makeFrameComposer(p, setup);
            composer.setWallpaperTime(kWallClock);
            QImage image;
            composer.compose(image, frame, vm_->currentTime(), cameraFrame());
            return image;
        };
        const QImage bare = layers(false, false);
        const QImage keysOnly = layers(true, false);
        const QImage bubbleOnly = layers(false, true);
        const QRect overlap = (differenceBox(keysOnly, bare) & differenceBox(bubbleOnly, bare)).adjusted(3, 3, -3, -3);
        ASSERT_FALSE(overlap.isEmpty()) << "the key caps and the bubble overlap";
        const QImage whole = picture.whole.copy(overlap);
        EXPECT_LE(meanDifference(whole, bubbleOnly.copy(overlap)), 1.0) << "the bubble is drawn over the key caps";
        EXPECT_GT(meanDifference(whole, keysOnly.copy(overlap)), 20.0);
    }
    grab("key_caps_under_bubble");
}

// A camera video whose pictures stop early (cut short at 2.5 s): the bubble shows
// before that time and the recording goes on without it after.
TEST_F(PreviewCanvasTest, CameraBubbleLeavesWhereTheCameraVideoStopsEarly) {
    EditProject project = withoutOverlays({});
    project.cameraSettings.enabled = true;
    project.cameraSettings.sizeFraction = 0.5;
    project.cameraSettings.shadowEnabled = false;
    const QImage frame = testFrame(1920, 1080);
    PreviewCanvas& canvas = show(project, frame, 1.0, std::nullopt, true);
    camera()->finishLoading(10, QSize(640, 480));
    camera()->finishEndCheck({2.5, ReadableVideoEnd::Stop::cutShort});
    ASSERT_EQ(vm_->cameraShownUntil(), 2.5);
    canvas.composeIfNeeded();
    const QImage before = canvas.composedImage();
    vm_->seek(3.0);
    canvas.composeIfNeeded();
    const QImage after = canvas.composedImage();
    grab("camera_stopped_early");
    CameraSettings off = vm_->project().cameraSettings;
    off.enabled = false;
    vm_->setCameraSettings(off);
    canvas.composeIfNeeded();
    const QImage bare = canvas.composedImage();
    EXPECT_GT(meanDifference(before, bare), 2.0) << "the bubble before the camera stops";
    EXPECT_LE(meanDifference(after, bare), 0.5) << "no bubble after it";
}

TEST_F(PreviewCanvasTest, ClickAddsTheWaypointUnderThePointerAndComposesOnlyOnChange) {
    EditProject project;
    project.appearanceSettings.padding = 0.03;
    project.keyframes = {keyframe(Rect(0, 0, 1920, 1080))};
    PreviewCanvas& canvas = show(project, testFrame(1920, 1080));
    vm_->selectKeyframe(vm_->project().keyframes[0].id);
    const int composed = canvas.composeCount();
    canvas.composeIfNeeded();
    EXPECT_EQ(canvas.composeCount(), composed);  // nothing changed, nothing composed
    vm_->selectKeyframe(vm_->project().keyframes[0].id);
    canvas.composeIfNeeded();
    EXPECT_EQ(canvas.composeCount(), composed);  // the selection is not drawn

    // The content's bottom-right corner is the video's bottom-right corner (not
    // 0.94 W, 0.06 H: the padding is not part of the video).
    const QRectF c = canvas.canvasRect();
    const ContentPlacement& placed = canvas.placement();
    const double k = c.width() / placed.outputSize.width;
    const QPointF corner(c.left() + placed.contentRect.maxX() * k - 0.6,
                         c.top() + (placed.outputSize.height - placed.contentRect.minY()) * k - 0.6);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, corner.toPoint());
    ASSERT_EQ(vm_->project().keyframes[0].waypoints.size(), 1u);
    EXPECT_NEAR(vm_->project().keyframes[0].waypoints[0].centerX, 1920, 6);
    EXPECT_NEAR(vm_->project().keyframes[0].waypoints[0].centerY, 0, 6);

    // A click in the padding adds nothing.
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(int(c.left()) + 2, int(c.center().y())));
    EXPECT_EQ(vm_->project().keyframes[0].waypoints.size(), 1u);

    canvas.composeIfNeeded();
    const int afterWaypoint = canvas.composeCount();
    EXPECT_EQ(afterWaypoint, composed + 1);  // the new waypoint
    vm_->seek(1.0);
    canvas.composeIfNeeded();
    canvas.composeIfNeeded();
    EXPECT_EQ(canvas.composeCount(), afterWaypoint + 1);  // the seek, once
}

TEST_F(PreviewCanvasTest, ZoomedClickLandsOnTheVideoPointUnderThePointer) {
    // A 2x zoom on the video's upper-left quarter: the canvas centre shows the
    // quarter's centre (480, 810 with y up).
    EditProject project;
    project.appearanceSettings.padding = 0.0;
    project.keyframes = {keyframe(Rect(0, 540, 960, 540))};
    PreviewCanvas& canvas = show(project, testFrame(1920, 1080), 1.0);
    vm_->selectKeyframe(vm_->project().keyframes[0].id);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, canvas.canvasRect().center().toPoint());
    ASSERT_EQ(vm_->project().keyframes[0].waypoints.size(), 1u);
    EXPECT_NEAR(vm_->project().keyframes[0].waypoints[0].centerX, 480, 4);
    EXPECT_NEAR(vm_->project().keyframes[0].waypoints[0].centerY, 810, 4);
}

TEST_F(PreviewCanvasTest, RawModeShowsTheWholeFrameWithTheZoomMarked) {
    EditProject project;
    project.appearanceSettings.backgroundStyle = BackgroundStyle::gradient;
    project.keyframes = {keyframe(Rect(480, 270, 960, 540))};
    PreviewCanvas& canvas = show(project, testFrame(1920, 1080), 1.0);
    EXPECT_NEAR(canvas.placement().crop.width(), 960, 1e-6);
    grab("zoomed");
    const QImage zoomed = canvas.grab().toImage();

    vm_->setCanvasMode(CanvasMode::raw);
    canvas.composeIfNeeded();
    EXPECT_EQ(canvas.placement().crop, Rect(0, 0, 1920, 1080));
    grab("raw_with_overlay");
    // The marker darkens the outside of the crop: a point near the content's corner
    // is darker than the same point composed without the marker.
    const QImage raw = canvas.grab().toImage();
    const QRectF c = canvas.canvasRect();
    const ContentPlacement& placed = canvas.placement();
    const double k = c.width() / placed.outputSize.width;
    const QPoint nearCorner(int(c.left() + placed.contentRect.minX() * k + 6),
                            int(c.top() + (placed.outputSize.height - placed.contentRect.maxY()) * k + 6));
    const double dpr = raw.devicePixelRatio();
    const QRgb marked = raw.pixel(nearCorner * dpr);
    const QImage& composed = canvas.composedImage();
    const QRgb plain = composed.pixel((nearCorner - c.topLeft().toPoint()) * dpr);
    EXPECT_LT(qGray(marked), qGray(plain));
    EXPECT_NE(zoomed, raw);
    EXPECT_FALSE(fs::exists(projectFile()) && storedProject().keyframes.empty());
}

TEST_F(PreviewCanvasTest, AVideoThatCannotBeReadShowsTheReadersTextInPlaceOfThePicture) {
    writeProject(EditProject{});
    open();
    canvas_ = std::make_unique<PreviewCanvas>(vm_.get());
    canvas_->resize(980, 515);
    const QImage loading = canvas_->grab().toImage();

    screen()->failLoading("Could not open the movie file: Invalid data found when processing input");
    grab("video_cannot_be_read");
    const QImage failed = canvas_->grab().toImage();
    EXPECT_NE(failed, loading);
    // Light text over the canvas: pixels near the primary text colour inside it.
    const QRectF c = canvas_->canvasRect();
    const QColor text = Theme::textPrimary();
    int textPixels = 0;
    const double dpr = failed.devicePixelRatio();
    for (int y = int(c.top() * dpr); y < int(c.bottom() * dpr); ++y)
        for (int x = int(c.left() * dpr); x < int(c.right() * dpr); ++x) {
            const QColor p = failed.pixelColor(x, y);
            if (std::abs(p.red() - text.red()) < 40 && std::abs(p.green() - text.green()) < 40 &&
                std::abs(p.blue() - text.blue()) < 40)
                ++textPixels;
        }
    EXPECT_GT(textPixels, 100);

    // The reader's own words are drawn: another text draws another picture.
    canvas_.reset();
    open();
    canvas_ = std::make_unique<PreviewCanvas>(vm_.get());
    canvas_->resize(980, 515);
    screen()->failLoading("Could not open the movie file: No such file or directory");
    EXPECT_NE(canvas_->grab().toImage(), failed);
}

TEST_F(PreviewCanvasTest, AnimatedWallpaperTicksOnTheWallClockWhileShown) {
    EditProject project;
    project.appearanceSettings.backgroundStyle = BackgroundStyle::wallpaper;
    project.appearanceSettings.animateBackground = true;
    PreviewCanvas& canvas = show(project, testFrame(1920, 1080));
    EXPECT_FALSE(canvas.isWallpaperTicking());  // not shown yet
    canvas.show();
    EXPECT_TRUE(canvas.isWallpaperTicking());
    // Paused, no seek: the picture still moves with the clock.
    double clock = 1000;
    canvas.setWallClock([&clock] { return clock; });
    canvas.composeIfNeeded();
    const QImage first = canvas.composedImage().copy();
    clock += 3;
    const int before = canvas.composeCount();
    ASSERT_TRUE(waitUntil([&] {
        canvas.composeIfNeeded();
        return canvas.composeCount() > before;
    }));
    EXPECT_NE(canvas.composedImage(), first);

    canvas.hide();
    EXPECT_FALSE(canvas.isWallpaperTicking());
    canvas.show();
    AppearanceSettings still = vm_->project().appearanceSettings;
    still.animateBackground = false;
    vm_->setAppearanceSettings(still);
    EXPECT_FALSE(canvas.isWallpaperTicking());
    canvas.setWallClock({});
}

}  // namespace

// A captured pointer image whose hotspot lies far off it. Read from metadata.json,
// the description is one the editor cannot read and says so: the preview and both
// of the export's paths draw the arrow in its place. Held by a project as it is,
// the description's hotspot is held to the image's edge: the image is drawn there.
TEST_F(PreviewCanvasTest, APointerImageWhoseHotspotLiesFarOffItIsDrawnAtThePointer) {
    QImage green(48, 48, QImage::Format_ARGB32);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(green.save(QString::fromStdString((folder_ / cursorImageFileName(0)).string())));
    EditProject project = withoutOverlays({});
    project.cursorSettings.showCursor = true;
    project.cursorSettings.cursorStyle = CursorStyle::system;
    project.cursorSettings.smoothingPreset = CursorSmoothingPreset::none;
    RecordingMetadata metadata;
    metadata.screenWidth = 1920;
    metadata.screenHeight = 1080;
    metadata.duration = 10;
    metadata.cursorEvents = {event(0, 960, 540)};
    const QImage frame = testFrame(1920, 1080);
    // The pixels of `picture` that show the captured image's green.
    const auto greenPixels = [](const QImage& picture) {
        const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            for (int x = 0; x < pixels.width(); ++x)
                count += qGreen(line[x]) > 200 && qRed(line[x]) < 60 && qBlue(line[x]) < 60;
        }
        return count;
    };

    struct Case {
        const char* name;
        CursorImageInfo stored;
        CursorImageInfo atTheEdge;  // where the stored hotspot is held
    };
    const Case cases[] = {
        {"hotspotX 1e10", {1e10, 4, 48, 48}, {48, 4, 48, 48}},
        {"hotspotX 1e308", {1e308, 4, 48, 48}, {48, 4, 48, 48}},
        {"hotspotY 1e10", {4, 1e10, 48, 48}, {4, 48, 48, 48}},
        {"hotspotX -3e9", {-3e9, 4, 48, 48}, {0, 4, 48, 48}},
        {"hotspotY 5000", {4, 5000, 48, 48}, {4, 48, 48, 48}},
        {"hotspotX one past the width", {49, 4, 48, 48}, {48, 4, 48, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        metadata.cursorImageInfos = {c.stored};
        PreviewCanvas& canvas = show(project, frame, 1.0, metadata);
        EXPECT_NE(vm_->openingNotice().value_or("").find("holds 1 pointer shape that could not be read"),
                  std::string::npos);
        ASSERT_EQ(vm_->project().cursorImageInfos.size(), 1u);
        EXPECT_FALSE(vm_->project().cursorImageInfos[0].isReadable);

        // As the arrow, as where the description was never readable.
        EditProject arrow = vm_->project();
        arrow.cursorImageInfos = {CursorImageInfo::unreadable()};
        const QImage expected = exportFrame(arrow, frame);
        const QImage bare = exportFrame(withoutOverlays(arrow), frame);
        EXPECT_FALSE(differenceBox(expected, bare).isEmpty()) << "the arrow is drawn";
        EXPECT_TRUE(exportFrame(vm_->project(), frame) == expected) << "export";
        EXPECT_TRUE(exportFrameViaYuv(vm_->project(), frame) == exportFrameViaYuv(arrow, frame)) << "export in yuv420p";
        const QImage preview = canvas.composedImage();
        EXPECT_LE(
            meanDifference(preview, expected.scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
            2.0);
        EXPECT_EQ(greenPixels(preview), 0);

        // Held as it is: the image, as with its hotspot at the edge.
        EditProject held = vm_->project();
        held.cursorImageInfos = {c.stored};
        EditProject atTheEdge = vm_->project();
        atTheEdge.cursorImageInfos = {c.atTheEdge};
        const QImage drawn = exportFrame(held, frame);
        EXPECT_GT(greenPixels(drawn), 500);
        EXPECT_TRUE(drawn == exportFrame(atTheEdge, frame)) << "export";
        EXPECT_TRUE(exportFrameViaYuv(held, frame) == exportFrameViaYuv(atTheEdge, frame)) << "export in yuv420p";
    }
}
