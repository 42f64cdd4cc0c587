// PreviewCanvas: the editor's central area. It shows the frame at the playhead
// composed by the export's own frame composer at the canvas's pixel size, so the
// preview is what the export writes; the raw mode composes without keyframes and
// marks the zoom over it. A click on the content adds a waypoint at the video
// point under the pointer. Composes on the main thread, only when an input changed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "editor/preview_geometry.h"

class EditorViewModel;
class ExportFrameComposer;
class VideoPreviewView;

class PreviewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PreviewCanvas(EditorViewModel* viewModel, QWidget* parent = nullptr);
    ~PreviewCanvas() override;

    // The canvas in the widget (points) and where the last frame put its content.
    QRectF canvasRect() const;
    const ContentPlacement& placement() const { return placement_; }
    // The last composed picture (canvas pixels); null before the first.
    const QImage& composedImage() const { return composed_; }
    // Composes now if an input changed (paintEvent does the same). Nothing while the
    // export refuses the project's output size: the image is null then.
    void composeIfNeeded();
    // The export's refusal of the project's output size, shown in place of the
    // picture (under the video's own error, when it has one); none for a size it writes.
    std::optional<std::string> outputSizeProblem() const;
    // How many frames have been composed (each input change makes one).
    int composeCount() const { return composeCount_; }
    bool isWallpaperTicking() const { return wallpaperTimer_.isActive(); }
    // The clock the animated wallpaper runs on: seconds since 2001-01-01 UTC by
    // default (tests fix it, to compare with an export's frame).
    void setWallClock(std::function<double()> clock);

    // Seconds since 2001-01-01 00:00:00 UTC.
    static double wallClockSeconds();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void invalidate();
    void projectChanged();
    void updateWallpaperTimer();

    QPointer<EditorViewModel> viewModel_;
    VideoPreviewView* screen_ = nullptr;
    VideoPreviewView* camera_ = nullptr;
    std::unique_ptr<ExportFrameComposer> composer_;
    bool composerStale_ = true;
    bool dirty_ = true;
    QSize composerPixelSize_;
    bool composerRaw_ = false;
    QImage composed_;
    ContentPlacement placement_;
    int composeCount_ = 0;
    QTimer wallpaperTimer_;
    std::function<double()> wallClock_;
};
