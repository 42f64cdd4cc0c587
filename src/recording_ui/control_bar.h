// ControlBar: the row at the bottom of the recording screen's setup with the
// microphone group, the camera group (while a camera is available) and Record. A
// device group is a round toggle with, when there is a choice, a small list
// button that opens the device list as a pop-up. The bar keeps no data: it reads
// and writes the screen's RecordingViewModel (switches, device lists, selections)
// and the screen's two list flags. A child of RecordingView; main thread only.
#pragma once

#include <QAbstractButton>
#include <QPainterPath>
#include <QWidget>

#include <vector>

class MarkedButton;
class PlainButton;
class RecordingViewModel;

// The round on/off toggle of a device group.
class DeviceToggle : public QAbstractButton {
    Q_OBJECT
public:
    DeviceToggle(QString onSymbol, QString offSymbol, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString onSymbol_;
    QString offSymbol_;
    bool on_ = true;
};

// The device list pop-up: a title and one row per device, the selected one
// marked, over an arrow that points down at its group. A row click selects and
// leaves the list open; a click outside closes it.
class DevicePicker : public QWidget {
    Q_OBJECT
public:
    DevicePicker(QString title, QString rowSymbol, QWidget* parent = nullptr);
    void setDevices(const QStringList& names, int selectedIndex);
    int rowCount() const { return names_.size(); }
    QRectF rowRect(int index) const;
    int selectedIndex() const { return selected_; }
    QSize sizeHint() const override;

signals:
    void rowChosen(int index);
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The list's rounded box and the arrow under it, as one outline.
    QPainterPath outline() const;

    QString title_;
    QString rowSymbol_;
    QStringList names_;
    int selected_ = -1;
};

// One device group: toggle, optional list button, tooltip, pop-up.
class DeviceGroup : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString onSymbol, offSymbol, rowSymbol, listTitle, tooltipOn, tooltipOff;
    };
    DeviceGroup(Texts texts, QWidget* parent = nullptr);

    // Redraws from the current state: on, device names, selection, list open.
    void present(bool on, const QStringList& names, int selectedIndex, bool listOpen);
    DeviceToggle* toggle() const { return toggle_; }
    PlainButton* listButton() const { return listButton_; }
    DevicePicker* picker() const { return picker_; }
    QSize sizeHint() const override { return {44, 44}; }

signals:
    void toggled();
    void listButtonClicked();
    void rowChosen(int index);
    void listClosed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void placePicker();

    Texts texts_;
    DeviceToggle* toggle_;
    PlainButton* listButton_;
    DevicePicker* picker_;
};

class ControlBar : public QWidget {
    Q_OBJECT
public:
    // `showMicPicker` / `showCameraPicker` are the screen's list flags, which the
    // bar reads and writes; they outlive the bar.
    ControlBar(RecordingViewModel& viewModel, bool& showMicPicker, bool& showCameraPicker, QWidget* parent = nullptr);

    // Transparent room around the bar's rounded rectangle on every side, for its
    // shadow: the visible bar lies this far inside the widget.
    static int shadowMargin();

    DeviceGroup* microphoneGroup() const { return microphone_; }
    DeviceGroup* cameraGroup() const { return camera_; }
    MarkedButton* recordButton() const { return record_; }
    void refresh();
    QSize sizeHint() const override;

signals:
    void recordClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RecordingViewModel& viewModel_;
    bool& showMicPicker_;
    bool& showCameraPicker_;
    DeviceGroup* microphone_;
    DeviceGroup* camera_;
    MarkedButton* record_;
};
