// CameraSectionView: the "CAMERA" block of the Style tab. Without a camera video
// it shows a note; with one, a switch for the bubble and, while it is on, the
// corner, corner radius, size, margin, border and shadow controls. Reads the
// bound CameraSettings and writes copies with one field changed.
#pragma once

#include <functional>

#include <QWidget>

#include "editor_panels/settings_binding.h"
#include "model/camera_settings.h"

class SegmentedRow;
class SliderRow;
class SwitchToggle;

class CameraSectionView : public QWidget {
    Q_OBJECT

public:
    CameraSectionView(SettingsBinding<CameraSettings> settings, bool hasCameraRecording, QWidget* parent = nullptr);

    bool hasCameraRecording() const { return hasCameraRecording_; }
    void refresh();

    SwitchToggle* enabledSwitch() const { return enabled_; }
    QWidget* noCameraNote() const { return note_; }
    QWidget* controls() const { return controls_; }
    SegmentedRow* positionGrid() const { return position_; }
    SliderRow* cornerRadiusRow() const { return cornerRadius_; }
    SliderRow* sizeRow() const { return size_; }
    SliderRow* marginRow() const { return margin_; }
    SliderRow* borderRow() const { return border_; }
    SwitchToggle* shadowSwitch() const { return shadow_; }

private:
    void write(const std::function<void(CameraSettings&)>& edit);

    SettingsBinding<CameraSettings> settings_;
    bool hasCameraRecording_;
    SwitchToggle* enabled_ = nullptr;
    QWidget* note_ = nullptr;
    QWidget* controls_ = nullptr;
    SegmentedRow* position_ = nullptr;
    SliderRow* cornerRadius_ = nullptr;
    SliderRow* size_ = nullptr;
    SliderRow* margin_ = nullptr;
    SliderRow* border_ = nullptr;
    SwitchToggle* shadow_ = nullptr;
};
