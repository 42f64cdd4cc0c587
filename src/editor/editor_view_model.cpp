/*
 * Builds and tears down the editor's view model, publishes its fields through setters that emit
 * only on a real change, and starts automatic zoom runs. The constructor sets up a single-shot
 * autosave timer before open() reads the project, players and metadata. Every project edit goes
 * through changeProject, which emits projectChanged and restarts that timer once opening has set
 * autosaveArmed_. generateAutoZoom hands the automatic zoom view model the project's events and
 * sizes, and on completion replaces the keyframes and saves at once.
 */
#include "editor/editor_view_model.h"

#include "editor/editor_key_monitor.h"
#include "model/recording_folder_lock.h"

namespace fs = std::filesystem;

EditorViewModel::EditorViewModel(const fs::path& recordingFolder, PlayerFactory playerFactory, QObject* parent)
    : QObject(parent), recordingFolder_(recordingFolder), autoZoomViewModel_(new AutoZoomViewModel(this)) {
    // Single-shot, so each start() restarts the 500 ms countdown: a burst of edits leads to one
    // save, 500 ms after the last.
    autosaveTimer_.setSingleShot(true);
    autosaveTimer_.setInterval(kAutosaveDelayMs);
    connect(&autosaveTimer_, &QTimer::timeout, this, &EditorViewModel::runAutosave);
    open(playerFactory);
}

EditorViewModel::~EditorViewModel() {
    // A run under way is stopped and waited for; its result is dropped.
    delete autoZoomViewModel_;
    // Cleared right after the delete, so no later step of the teardown is left holding a dangling
    // pointer.
    autoZoomViewModel_ = nullptr;
    keyMonitor_.reset();
    if (player_ && timeObserver_) player_->removeTimeObserver(*timeObserver_);
    timeObserver_.reset();
    // Disconnected before the players are destroyed, so nothing they emit while shutting down
    // reaches this half-destroyed view model.
    if (player_) player_->disconnect(this);
    if (cameraPlayer_) cameraPlayer_->disconnect(this);
    // A running timer means an edit is not yet on disk; it is written now instead of being lost.
    if (autosaveTimer_.isActive()) {
        autosaveTimer_.stop();
        saveProject();
    }
    cameraPlayer_.reset();
    player_.reset();
}

Result<Size, ExportError> EditorViewModel::outputSize() const {
    return exportOutputSize(project_.outputSettings, videoSize_.width, videoSize_.height);
}

// --- published setters ---

void EditorViewModel::changeProject(const std::function<void(EditProject&)>& edit) {
    edit(project_);
    emit projectChanged();
    // Until startEditing sets autosaveArmed_, edits made during opening do not start the timer;
    // startEditing starts it itself.
    if (autosaveArmed_) autosaveTimer_.start();
}

void EditorViewModel::setCurrentTime(double seconds) {
    if (seconds == currentTime_) return;
    currentTime_ = seconds;
    emit currentTimeChanged();
}

void EditorViewModel::setIsPlaying(bool playing) {
    if (playing == isPlaying_) return;
    isPlaying_ = playing;
    emit isPlayingChanged();
}

void EditorViewModel::setSelectedKeyframeID(const std::optional<Uuid>& id) {
    if (id == selectedKeyframeID_) return;
    selectedKeyframeID_ = id;
    emit selectedKeyframeIDChanged();
}

void EditorViewModel::setMarking(bool marking, std::optional<double> marker) {
    // The marker is published before the flag, so an observer of isMarkingCutChanged already reads
    // the new marker.
    if (marker != cutStartMarker_) {
        cutStartMarker_ = marker;
        emit cutStartMarkerChanged();
    }
    if (marking != isMarkingCut_) {
        isMarkingCut_ = marking;
        emit isMarkingCutChanged();
    }
}

void EditorViewModel::setIsCameraReady(bool ready) {
    if (ready == isCameraReady_) return;
    isCameraReady_ = ready;
    emit isCameraReadyChanged();
}

void EditorViewModel::setCanvasMode(CanvasMode mode) {
    if (mode == canvasMode_) return;
    canvasMode_ = mode;
    emit canvasModeChanged();
}

void EditorViewModel::setOutputSettings(const OutputSettings& settings) {
    if (settings == project_.outputSettings) return;
    changeProject([&](EditProject& p) { p.outputSettings = settings; });
    // A refusal of Generate for the output size ends once the export writes the size.
    if (outputSize()) autoZoomViewModel_->clearError();
}

void EditorViewModel::setCursorSettings(const CursorSettings& settings) {
    if (settings == project_.cursorSettings) return;
    changeProject([&](EditProject& p) { p.cursorSettings = settings; });
}

void EditorViewModel::setAppearanceSettings(const AppearanceSettings& settings) {
    if (settings == project_.appearanceSettings) return;
    changeProject([&](EditProject& p) { p.appearanceSettings = settings; });
}

void EditorViewModel::setCameraSettings(const CameraSettings& settings) {
    if (settings == project_.cameraSettings) return;
    changeProject([&](EditProject& p) { p.cameraSettings = settings; });
}

void EditorViewModel::setAutoZoomSettings(const AutoZoomSettings& settings) {
    if (settings == autoZoomSettings_) return;
    autoZoomSettings_ = settings;
    emit autoZoomSettingsChanged();
}

// --- automatic zoom ---

void EditorViewModel::generateAutoZoom() {
    if (autoZoomViewModel_->isGenerating()) return;
    // Zooms are planned for the frame the export writes; a size it refuses has none.
    const Result<Size, ExportError> output = outputSize();
    if (!output) {
        autoZoomViewModel_->refuse(QString::fromStdString(output.error().errorDescription()));
        return;
    }
    AutoZoomService::Input input;
    // A stored height of 0 or less falls back to the video's own height: 0 with a 1920x1080 video
    // gives 1080.
    input.recordedScreenHeight = project_.videoHeight > 0 ? project_.videoHeight : videoSize_.height;
    input.events = project_.cursorEvents;
    input.videoSize = videoSize_;
    input.duration = duration_;
    input.outputSize = *output;
    input.aggressiveness = autoZoomSettings_.aggressiveness;
    // The keyframes are replaced as a whole, the selection is cleared because its keyframe may be
    // gone, and the project is saved at once rather than left to the autosave.
    autoZoomViewModel_->generate(std::move(input), [this](std::vector<ZoomKeyframe> keyframes) {
        changeProject([&](EditProject& p) { p.keyframes = std::move(keyframes); });
        setSelectedKeyframeID(std::nullopt);
        saveProject();
        emit autoZoomFinished();
    });
}
