// KeyframeEditorView: the lower half of the Zoom tab while a keyframe is selected —
// its number and time span, the zoom-rect preview, the Speed slider, the easing
// preview and grid, Delete, and the Details disclosure with the rectangle's size
// and position. It shows a copy of the stored keyframe and writes whole keyframes
// back through EditorViewModel::updateKeyframe (or deletes it); the Zoom tab hands
// it the current copy after every change of the project.
#pragma once

#include <QPointer>
#include <QWidget>

#include "model/geometry.h"
#include "model/zoom_keyframe.h"

class EasingPreview;
class EditorViewModel;
class PlainButton;
class QGraphicsOpacityEffect;
class QLabel;
class QLayout;
class SegmentedRow;
class SliderRow;
class SpringAnimation;
class ZoomRectPreview;

class KeyframeEditorView : public QWidget {
    Q_OBJECT

public:
    KeyframeEditorView(EditorViewModel* viewModel, bool showDetails, QWidget* parent = nullptr);

    // Shows `keyframe`, the `index`-th of the project's keyframes (0 first in time).
    void setKeyframe(int index, const ZoomKeyframe& keyframe, Size videoSize);
    const ZoomKeyframe& keyframe() const { return keyframe_; }

    bool showDetails() const { return showDetails_; }
    // What the Details toggle does: shows or hides the details line (spring 0.3 s, 0.8).
    void toggleDetails();

    QLabel* titleLabel() const { return title_; }
    QLabel* spanLabel() const { return span_; }
    ZoomRectPreview* zoomRectPreview() const { return preview_; }
    SliderRow* speedRow() const { return speed_; }
    EasingPreview* easingPreview() const { return easingPreview_; }
    SegmentedRow* easingGrid() const { return easing_; }
    PlainButton* deleteButton() const { return delete_; }
    PlainButton* detailsButton() const { return detailsButton_; }
    QWidget* detailsLine() const { return details_; }
    // The four values of the details line: W, H, X, Y.
    QStringList detailsTexts() const;

signals:
    void showDetailsChanged(bool shown);

private:
    // The editor's parts, top to bottom (the zoom-rect preview between the header
    // and the Speed row); each sets its members.
    QLayout* makeHeader();  // number and time span
    QWidget* makeSpeedRow();
    QWidget* makeAnimationSection();  // easing preview and grid
    QWidget* makeDeleteButton();
    QLayout* makeDetailsToggle();
    QWidget* makeDetailsLine();
    void write(const ZoomKeyframe& keyframe);
    void applyDetailsProgress(double progress);

    QPointer<EditorViewModel> viewModel_;
    ZoomKeyframe keyframe_;
    bool showDetails_;

    QLabel* title_ = nullptr;
    QLabel* span_ = nullptr;
    ZoomRectPreview* preview_ = nullptr;
    SliderRow* speed_ = nullptr;
    EasingPreview* easingPreview_ = nullptr;
    SegmentedRow* easing_ = nullptr;
    PlainButton* delete_ = nullptr;
    PlainButton* detailsButton_ = nullptr;
    QWidget* details_ = nullptr;
    QLabel* detailValues_[4] = {};
    QGraphicsOpacityEffect* detailsOpacity_ = nullptr;
    SpringAnimation* detailsSpring_ = nullptr;
};
