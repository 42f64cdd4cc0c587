// EditorView: the screen of the editing mode. Top bar (back to the library,
// settings, Raw/Preview), the preview canvas with the export card floating over
// its lower edge, the transport bar, the timeline, and the 300 px inspector at the
// right. It owns the recording's EditorViewModel and the ExportViewModel for as
// long as it is shown, forwards every action to them, and reaches the shell only
// through libraryRequested and settingsRequested.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "editor/editor_view_model.h"

class ExportOverlayView;
class KeyframePropertiesView;
class QLabel;
class ExportViewModel;
class PlainButton;
class PreviewCanvas;
class SaveFileChooser;
class SegmentedRow;
class TimelineView;
class TransportBar;

class EditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSidebarWidth = 300;
    static constexpr double kCardBottomSpace = 24;

    // Opens `recordingFolder` with the real players and a file dialog for exports.
    explicit EditorView(const std::filesystem::path& recordingFolder, QWidget* parent = nullptr);
    // The same with injected players and save-file chooser (tests).
    EditorView(const std::filesystem::path& recordingFolder, EditorViewModel::PlayerFactory players,
               std::unique_ptr<SaveFileChooser> chooser, QWidget* parent = nullptr);
    // A running export goes on without the screen and writes its file.
    ~EditorView() override;

    EditorViewModel* viewModel() const { return viewModel_.get(); }
    ExportViewModel* exportViewModel() const { return exportViewModel_.get(); }
    PreviewCanvas* canvas() const { return canvas_; }
    TransportBar* transportBar() const { return transport_; }
    ExportOverlayView* exportCard() const { return card_; }
    SegmentedRow* canvasModeSwitch() const { return modeSwitch_; }
    PlainButton* libraryButton() const { return library_; }
    PlainButton* settingsButton() const { return settings_; }
    QWidget* leftColumn() const { return leftColumn_; }
    QWidget* sidebar() const { return sidebar_; }
    KeyframePropertiesView* inspector() const { return inspector_; }
    TimelineView* timeline() const { return timeline_; }
    // The line under the top bar that says what the user must know about this
    // recording: why its edits are not saved (for as long as they are not), what
    // the editor could not read or cut of its files at opening, and a notice
    // handed in by the shell (how its recording broke off). Hidden when there is
    // nothing to say.
    QLabel* noticeLine() const { return noticeLine_; }
    void setRecordingNotice(const QString& notice);
    // "Changes cannot be saved: " and the reason (the system's words, without
    // the file name), or empty without a problem.
    static QString saveProblemText(const std::optional<std::string>& problem);

signals:
    // "Library": the shell shows the library (and lists the recordings).
    void libraryRequested();
    // The gear: the shell shows its settings overlay over the editor.
    void settingsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // The screen's parts, top to bottom and left to right; each sets its members.
    QWidget* makeTopBar();
    QWidget* makeNoticeLine();
    QWidget* makeLeftColumn();  // canvas, transport bar, timeline
    QWidget* makeSidebar();
    // What the controls do, and what keeps them in step with the models.
    void connectControls();
    void syncTransport();
    void syncTimeline();
    void syncModeSwitch();
    void placeCard();
    void syncNoticeLine();

    std::unique_ptr<EditorViewModel> viewModel_;
    std::unique_ptr<ExportViewModel> exportViewModel_;
    QWidget* leftColumn_ = nullptr;
    QWidget* canvasArea_ = nullptr;
    PreviewCanvas* canvas_ = nullptr;
    ExportOverlayView* card_ = nullptr;
    TransportBar* transport_ = nullptr;
    TimelineView* timeline_ = nullptr;
    QWidget* sidebar_ = nullptr;
    KeyframePropertiesView* inspector_ = nullptr;
    SegmentedRow* modeSwitch_ = nullptr;
    PlainButton* library_ = nullptr;
    PlainButton* settings_ = nullptr;
    QLabel* noticeLine_ = nullptr;
    QString recordingNotice_;
};
