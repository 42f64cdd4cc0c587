// ZoomTabView: the Zoom tab of the inspector — AUTO ZOOM (Intensity, Generate,
// Clear, the count of the last run, or the run's progress while it goes), a
// separator, and the selected keyframe's editor or a placeholder. Reads the
// editor's view model and its automatic zoom state; writes only the intensity
// (never the project), generateAutoZoom, clearKeyframes and the keyframe editor's
// updates and deletes.
#pragma once

#include <QPointer>
#include <QWidget>

class AutoZoomProgressView;
class EditorViewModel;
class KeyframeEditorView;
class PlainButton;
class QLabel;
class SliderRow;

class ZoomTabView : public QWidget {
    Q_OBJECT

public:
    ZoomTabView(EditorViewModel* viewModel, bool showZoomDetails, QWidget* parent = nullptr);

    // Re-reads the view models (no control writes while doing so).
    void refresh();

    bool showZoomDetails() const;

    // --- what the user does (also what the buttons call) ---
    void generate();
    void clear();

    SliderRow* intensityRow() const { return intensity_; }
    QWidget* idleControls() const { return idle_; }
    PlainButton* generateButton() const { return generate_; }
    PlainButton* clearButton() const { return clear_; }
    QLabel* countLabel() const { return count_; }
    // Why the last Generate made no run (the automatic zoom's error); hidden without one.
    QLabel* errorLabel() const { return error_; }
    AutoZoomProgressView* progressView() const { return progress_; }
    QWidget* placeholder() const { return placeholder_; }
    KeyframeEditorView* keyframeEditor() const { return editor_; }

private:
    QPointer<EditorViewModel> viewModel_;
    SliderRow* intensity_ = nullptr;
    QWidget* idle_ = nullptr;
    PlainButton* generate_ = nullptr;
    PlainButton* clear_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* error_ = nullptr;
    AutoZoomProgressView* progress_ = nullptr;
    QWidget* placeholder_ = nullptr;
    KeyframeEditorView* editor_ = nullptr;
};
