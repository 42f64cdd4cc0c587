// RecordingView: the screen on which a person chooses what to record (a display
// or a window), switches and chooses microphone and camera, presses Record,
// watches the countdown and then the running recording, and stops it. It owns
// one RecordingViewModel for as long as it is shown and runs the Input
// Monitoring probe meanwhile. It reaches the application only through its
// signals: the shell connects them to its root view model.
#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>

#include "recording/recording_view_model.h"

class ControlBar;
class CountdownContent;
class InputMonitoringService;
class KeystrokeBanner;
class LoadingContent;
class PlainButton;
class QStackedWidget;
class RecordingContent;
class SettingsManager;
class SourcePicker;
class TopBar;

class RecordingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPermissionConfirmationMs = 2500;

    // Reads the default switches from `settings`; the environment names the
    // devices and folders the controller uses (the machine's by default).
    explicit RecordingView(SettingsManager& settings, RecordingEnvironment environment = RecordingEnvironment::system(),
                           QWidget* parent = nullptr);
    // Releasing the screen releases its controller, which undoes a start or
    // finishes a recording under way.
    ~RecordingView() override;

    RecordingViewModel* viewModel() const { return viewModel_.get(); }

    // The screen's own view state.
    bool showPermissionGranted() const { return showPermissionGranted_; }
    bool showMicPicker() const { return showMicPicker_; }
    bool showCameraPicker() const { return showCameraPicker_; }

    enum class State { loading, setup, countingDown, recording };
    State state() const;

    // "%02d:%02d.%d" of whole minutes, seconds and tenths.
    static QString formatElapsed(double seconds);

    // Pieces, for tests.
    PlainButton* libraryButton() const { return library_; }
    PlainButton* settingsButton() const { return settings_; }
    SourcePicker* sourcePicker() const { return sourcePicker_; }
    KeystrokeBanner* keystrokeBanner() const { return banner_; }
    ControlBar* controlBar() const { return controlBar_; }
    CountdownContent* countdownContent() const { return countdown_; }
    RecordingContent* recordingContent() const { return recordingContent_; }

    // The buttons' actions (also what the tests press).
    void pressRecord();
    void pressLibrary();
    // `pressTime`: the X server time of the pointer press on Stop, when known.
    void pressStop(std::optional<unsigned long> pressTime = std::nullopt);

signals:
    void libraryRequested();
    void settingsRequested();
    // The recording runs: the shell minimises the window and shows the tray item.
    void recordingStarted(RecordingViewModel* viewModel);
    // The recording has ended: its folder, or none when nothing was recorded.
    void recordingFinished(const std::optional<std::filesystem::path>& folder);
    // The recording's file broke off (a full disk, say): what the user is to be
    // told, sent before recordingFinished.
    void recordingProblem(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateState();
    void updateBanner();
    void handleGrantChange(bool granted);

    SettingsManager& settingsManager_;
    InputMonitoringService& inputMonitoring_;
    std::unique_ptr<RecordingViewModel> viewModel_;
    bool showPermissionGranted_ = false;
    bool showMicPicker_ = false;
    bool showCameraPicker_ = false;
    bool appeared_ = false;
    bool leaving_ = false;

    TopBar* topBar_;
    PlainButton* library_;
    PlainButton* settings_;
    QStackedWidget* content_;
    LoadingContent* loading_;
    QWidget* setup_;
    SourcePicker* sourcePicker_;
    KeystrokeBanner* banner_;
    ControlBar* controlBar_;
    CountdownContent* countdown_;
    RecordingContent* recordingContent_;
};
