// StyleTabView: the Style tab of the inspector — appearance, output aspect with
// the background size, camera, CURSOR and KEYSTROKES, separated by hairlines.
// Every control writes its one field into the editor's project through the
// settings-group setters; the tab re-reads the project on every change of it.
#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "model/geometry.h"

class AppearanceSectionView;
class CameraSectionView;
class EditorViewModel;
class QLabel;
class SegmentedRow;
class SliderRow;
class SwitchToggle;
struct CursorSettings;
struct OutputSettings;

class StyleTabView : public QWidget {
    Q_OBJECT

public:
    explicit StyleTabView(EditorViewModel* viewModel, QWidget* parent = nullptr);

    // Re-reads the project and the video size (no control writes while doing so).
    void refresh();

    // The size text of the Auto aspect: what the export writes for this source, or
    // the export's refusal of the size.
    static QString outputSizeText(const OutputSettings& output, Size videoSize);

    AppearanceSectionView* appearanceSection() const { return appearance_; }
    CameraSectionView* cameraSection() const { return camera_; }
    SegmentedRow* aspectRow() const { return aspect_; }
    QLabel* outputSizeLabel() const { return sizeText_; }
    SliderRow* backgroundSizeRow() const { return padding_; }
    SwitchToggle* cursorSwitch() const { return showCursor_; }
    QWidget* cursorControls() const { return cursorControls_; }
    SegmentedRow* cursorStyleRow() const { return cursorStyle_; }
    SliderRow* cursorSizeRow() const { return cursorSize_; }
    SegmentedRow* smoothingRow() const { return smoothing_; }
    SwitchToggle* keystrokeSwitch() const { return showKeystrokes_; }
    QWidget* keystrokeControls() const { return keystrokeControls_; }
    SegmentedRow* keystrokeSizeRow() const { return keystrokeSize_; }
    SliderRow* displayDurationRow() const { return displayDuration_; }

private:
    // The tab's sections, top to bottom; each sets its members.
    QWidget* makeAppearanceSection();
    QWidget* makeAspectSection();  // output aspect and background size
    QWidget* makeCameraSection();
    QWidget* makeCursorSection();
    QWidget* makeKeystrokeSection();
    void writeCursor(const std::function<void(CursorSettings&)>& edit);

    QPointer<EditorViewModel> viewModel_;
    AppearanceSectionView* appearance_ = nullptr;
    CameraSectionView* camera_ = nullptr;
    SegmentedRow* aspect_ = nullptr;
    QLabel* sizeText_ = nullptr;
    SliderRow* padding_ = nullptr;
    SwitchToggle* showCursor_ = nullptr;
    QWidget* cursorControls_ = nullptr;
    SegmentedRow* cursorStyle_ = nullptr;
    SliderRow* cursorSize_ = nullptr;
    SegmentedRow* smoothing_ = nullptr;
    SwitchToggle* showKeystrokes_ = nullptr;
    QWidget* keystrokeControls_ = nullptr;
    SegmentedRow* keystrokeSize_ = nullptr;
    SliderRow* displayDuration_ = nullptr;
};
