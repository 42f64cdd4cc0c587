/*
 * Draws the editor's preview: an ExportFrameComposer combines the screen and camera frames into an
 * image sized to the canvas in device pixels, and paintEvent draws it, clipped to a rounded
 * rectangle centred in the widget. Signals that change what the composer is built from (project,
 * video size, canvas mode) mark it stale, while time, errors, notices and new frames only mark the
 * picture dirty. paintEvent calls composeIfNeeded, which rebuilds the composer only when it is
 * stale or the pixel size or mode changed, and recomposes only when dirty. A video error or an
 * export size the export refuses replaces the picture with a message. The placement saved at each
 * compose lets mouse moves and clicks map to video points.
 */
#include "editor/preview_canvas.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QDateTime>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "editor/editor_view_model.h"
#include "editor/video_preview_view.h"
#include "editor/zoom_preview_overlay.h"
#include "export/drawing_scale.h"
#include "export/export_frame_composer.h"
#include "export/frame_composer_factory.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace {

constexpr double kCanvasCorner = 4;

// The export's frame's aspect; 16:9 while the export refuses the output size.
double outputAspectOf(const EditorViewModel& model) {
    const Result<Size, ExportError> out = model.outputSize();
    // The ratio is width over height, so a 1920×1080 output gives about 1.78.
    return out ? out->width / out->height : 16.0 / 9.0;
}

// In place of the picture: what stops it, `title`, and why, `message`.
void paintProblem(QPainter& painter, const QRectF& canvas, const QString& title, const std::string& message) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::surface());
    painter.drawRoundedRect(canvas, kCanvasCorner, kCanvasCorner);
    // The text area is inset 24 points on each side, so a canvas 48 points or less in either
    // direction shows only the rounded surface.
    const QRectF text = canvas.adjusted(24, 24, -24, -24);
    if (text.width() <= 0 || text.height() <= 0) return;
    const QFont titleFont = Fonts::system(15, Fonts::Weight::Semibold);
    const QFont detailFont = Fonts::system(12);
    // Both wrap: a narrow canvas shows the title on more lines rather than cut.
    const auto wrappedHeight = [&](const QFont& font, const QString& s) {
        return QFontMetricsF(font)
            .boundingRect(QRectF(0, 0, text.width(), text.height()), Qt::AlignHCenter | Qt::TextWordWrap, s)
            .height();
    };
    const double titleHeight = wrappedHeight(titleFont, title);
    const QString detail = QString::fromStdString(message);
    // This centres the title, the 8-point gap and the detail as one block. For example, a 200-high
    // area with a 20-high title and a 32-high detail starts at (200−20−8−32)/2 = 70. The clamp at
    // 0 keeps an overtall block starting at the top rather than above it.
    const double top =
        text.top() + std::max(0.0, (text.height() - titleHeight - 8 - wrappedHeight(detailFont, detail)) / 2);
    painter.setFont(titleFont);
    painter.setPen(Theme::textPrimary());
    painter.drawText(QRectF(text.left(), top, text.width(), titleHeight),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title);
    painter.setFont(detailFont);
    painter.setPen(Theme::textSecondary());
    painter.drawText(QRectF(text.left(), top + titleHeight + 8, text.width(), text.bottom() - top - titleHeight - 8),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, detail);
}

}  // namespace

double PreviewCanvas::wallClockSeconds() {
    // The result is seconds since that reference. It is the default wallpaper time that
    // setWallClock can replace.
    constexpr qint64 kReferenceMs = 978307200000;  // 2001-01-01 00:00:00 UTC
    return double(QDateTime::currentMSecsSinceEpoch() - kReferenceMs) / 1000.0;
}

PreviewCanvas::PreviewCanvas(EditorViewModel* viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), wallClock_(&PreviewCanvas::wallClockSeconds) {
    // paintEvent fills the whole widget with the background first, so Qt need not erase it
    // beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking is on so that mouseMoveEvent runs without a pressed button and can switch the
    // cursor over the content.
    setMouseTracking(true);
    setMinimumSize(0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    screen_ = new VideoPreviewView(this);
    camera_ = new VideoPreviewView(this);
    // A new frame from either view only needs a recompose, not a new composer.
    connect(screen_, &VideoPreviewView::frameChanged, this, &PreviewCanvas::invalidate);
    connect(camera_, &VideoPreviewView::frameChanged, this, &PreviewCanvas::invalidate);
    if (viewModel_) {
        screen_->setPlayer(viewModel_->player());
        camera_->setPlayer(viewModel_->cameraPlayer());
        // These three change what the composer is built from, so they go through projectChanged.
        // The three below only need a redraw.
        connect(viewModel_, &EditorViewModel::projectChanged, this, &PreviewCanvas::projectChanged);
        connect(viewModel_, &EditorViewModel::videoSizeChanged, this, &PreviewCanvas::projectChanged);
        connect(viewModel_, &EditorViewModel::canvasModeChanged, this, &PreviewCanvas::projectChanged);
        connect(viewModel_, &EditorViewModel::currentTimeChanged, this, &PreviewCanvas::invalidate);
        connect(viewModel_, &EditorViewModel::videoErrorChanged, this, &PreviewCanvas::invalidate);
        connect(viewModel_, &EditorViewModel::cameraNoticeChanged, this, &PreviewCanvas::invalidate);
    }
    // The animated wallpaper moves at the display's rate while it is shown.
    const QScreen* display = QGuiApplication::primaryScreen();
    // A reported rate of 1 or less falls back to 60. For example, 120 Hz gives round(1000/120) = 8
    // ms, and 60 gives 17 ms.
    const double rate = display && display->refreshRate() > 1 ? display->refreshRate() : 60;
    wallpaperTimer_.setInterval(int(std::round(1000 / rate)));
    wallpaperTimer_.setTimerType(Qt::PreciseTimer);
    connect(&wallpaperTimer_, &QTimer::timeout, this, &PreviewCanvas::invalidate);
    updateWallpaperTimer();
}

PreviewCanvas::~PreviewCanvas() = default;

void PreviewCanvas::invalidate() {
    // dirty_ makes the next composeIfNeeded draw a new picture; update only schedules the paint.
    dirty_ = true;
    update();
}

void PreviewCanvas::projectChanged() {
    // The composer is rebuilt on the next paint, because the project it was made from may have
    // changed.
    composerStale_ = true;
    updateWallpaperTimer();
    invalidate();
}

void PreviewCanvas::setWallClock(std::function<double()> clock) {
    // An empty function puts back the default clock rather than leaving none.
    wallClock_ = clock ? std::move(clock) : std::function<double()>(&PreviewCanvas::wallClockSeconds);
    invalidate();
}

void PreviewCanvas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing or hiding the widget can start or stop the wallpaper timer.
    updateWallpaperTimer();
}

void PreviewCanvas::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateWallpaperTimer();
}

void PreviewCanvas::updateWallpaperTimer() {
    // Ticks only while an animated wallpaper is shown.
    const bool animated = isVisible() && viewModel_ && viewModel_->project().appearanceSettings.isBackgroundAnimated();
    // The timer is started only when it is inactive, so a running timer keeps its rhythm instead
    // of restarting its interval.
    if (animated && !wallpaperTimer_.isActive()) wallpaperTimer_.start();
    if (!animated) wallpaperTimer_.stop();
}

QRectF PreviewCanvas::canvasRect() const {
    if (!viewModel_) return {};
    // The canvas takes the output's aspect within the widget and is centred, leaving equal margins
    // on opposite sides.
    const QSizeF canvas = previewCanvasSize(QSizeF(size()), outputAspectOf(*viewModel_));
    return QRectF((width() - canvas.width()) / 2, (height() - canvas.height()) / 2, canvas.width(), canvas.height());
}

void PreviewCanvas::composeIfNeeded() {
    if (!viewModel_) return;
    const QRectF canvas = canvasRect();
    const double dpr = devicePixelRatioF();
    // The canvas is measured in device pixels. A 640×360-point canvas at ratio 2 gives 1280×720.
    const QSize pixels(int(std::lround(canvas.width() * dpr)), int(std::lround(canvas.height() * dpr)));
    // A canvas under 2 pixels either way clears the picture but keeps the composer for when the
    // widget grows again.
    if (pixels.width() < 2 || pixels.height() < 2) {
        composed_ = QImage();
        return;
    }
    // Nothing is drawn at a size the export refuses; paintEvent says why.
    const Result<Size, ExportError> output = viewModel_->outputSize();
    if (!output) {
        composer_.reset();
        composed_ = QImage();
        placement_ = ContentPlacement{};
        // Clicks and moves then find no content, since placement_ shows no content to click on.
        placement_.contentScale = 0;  // no content to click on
        return;
    }
    const bool raw = viewModel_->canvasMode() == CanvasMode::raw;
    // A rebuild happens on a project change, a first use, a new pixel size, or a switch between
    // raw and framed mode. Raw mode builds without keyframes.
    if (composerStale_ || !composer_ || pixels != composerPixelSize_ || raw != composerRaw_) {
        const EditProject& project = viewModel_->project();
        FrameComposerSetup setup;
        setup.sourceSize = viewModel_->videoSize();
        setup.outputSize = Size{double(pixels.width()), double(pixels.height())};
        setup.outputClock = false;
        setup.sourceDuration = viewModel_->duration();
        setup.withKeyframes = !raw;
        setup.hasCameraRecording = viewModel_->hasCameraPlayer();
        // The scale compares the preview's pixel width with the export's output width.
        setup.drawingScale = drawingScaleFor(pixels.width(), output->width);
        composer_.reset();  // a long recording's cursor track is held once, not twice
        composer_ = std::make_unique<ExportFrameComposer>(makeFrameComposer(project, setup));
        composerPixelSize_ = pixels;
        composerRaw_ = raw;
        composerStale_ = false;
        // A new composer has drawn nothing yet, so a picture is forced even when nothing else
        // changed.
        dirty_ = true;
    }
    if (!dirty_) return;
    dirty_ = false;
    composer_->setWallpaperTime(wallClock_());
    // Past where the camera's pictures stop early, the recording goes on without the bubble.
    const bool cameraShown = viewModel_->currentTime() < viewModel_->cameraShownUntil();
    composer_->compose(composed_, screen_->frame(), viewModel_->currentTime(),
                       cameraShown ? camera_->frame() : QImage());
    // With the ratio set, drawImage draws the pixel image at the canvas's size in points.
    composed_.setDevicePixelRatio(dpr);
    // The placement from this compose is what mouse moves and clicks map through until the next
    // compose.
    placement_.crop = composer_->lastCrop();
    placement_.contentScale = composer_->lastContentScale();
    placement_.contentOffset = composer_->lastContentOffset();
    placement_.contentRect = composer_->lastContentRect();
    placement_.outputSize = Size{double(pixels.width()), double(pixels.height())};
    ++composeCount_;
}

void PreviewCanvas::paintEvent(QPaintEvent*) {
    composeIfNeeded();
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
    const QRectF canvas = canvasRect();
    // A video error is checked first, so it takes precedence over a refused output size.
    if (viewModel_ && viewModel_->videoError()) {
        paintProblem(painter, canvas, tr("The video of this recording cannot be read."), *viewModel_->videoError());
        return;
    }
    if (const auto refused = outputSizeProblem()) {
        paintProblem(painter, canvas, tr("The preview cannot be drawn at this export size."), *refused);
        return;
    }
    // A missing picture, for example on a canvas under 2 pixels, leaves only the background.
    if (composed_.isNull() || canvas.isEmpty()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(canvas, kCanvasCorner, kCanvasCorner);
    painter.setClipPath(clip);
    painter.drawImage(canvas.topLeft(), composed_);
    if (viewModel_ && viewModel_->canvasMode() == CanvasMode::raw && !viewModel_->project().keyframes.empty()) {
        // The content rectangle in canvas points (the composer's is in pixels, y up).
        const Rect& c = placement_.contentRect;
        // k turns output pixels into canvas points, and y is flipped. For example, a 640-point
        // canvas over a 1280×720 output gives k = 0.5, and content with maxY 700 starts 20 pixels,
        // or 10 points, from the top.
        const double k = canvas.width() / placement_.outputSize.width;
        const QRectF content(canvas.left() + c.minX() * k, canvas.top() + (placement_.outputSize.height - c.maxY()) * k,
                             c.width() * k, c.height() * k);
        paintZoomPreviewOverlay(painter, content, viewModel_->project().keyframes, viewModel_->videoSize(),
                                viewModel_->currentTime(), outputAspectOf(*viewModel_));
    }
}

// The result is empty when there is no view model or the output size is accepted. Otherwise it is
// the export error's description.
std::optional<std::string> PreviewCanvas::outputSizeProblem() const {
    if (!viewModel_) return std::nullopt;
    const Result<Size, ExportError> output = viewModel_->outputSize();
    if (output) return std::nullopt;
    return output.error().errorDescription();
}

void PreviewCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The next compose sees the new pixel size and rebuilds the composer.
    invalidate();
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QRectF canvas = canvasRect();
    // The mouse position is taken relative to the canvas's corner. Any point videoPointForClick
    // finds through the last placement counts as being over the content.
    const bool overContent = viewModel_ && videoPointForClick(event->position() - canvas.topLeft(), canvas.size(),
                                                              placement_, viewModel_->videoSize());
    setCursor(overContent ? Qt::CrossCursor : Qt::ArrowCursor);
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event) {
    // Only a left click adds a waypoint, and only at a point inside the content.
    if (!viewModel_ || event->button() != Qt::LeftButton) return;
    const QRectF canvas = canvasRect();
    if (const auto point = videoPointForClick(event->position() - canvas.topLeft(), canvas.size(), placement_,
                                              viewModel_->videoSize())) {
        viewModel_->addWaypoint(point->x, point->y);
    }
}
