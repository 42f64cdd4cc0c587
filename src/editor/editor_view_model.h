// EditorViewModel: everything the editor knows about the one recording folder it
// was opened on — the edit project, the playhead and playback, the screen and
// camera players, the keyframe selection, the pending cut, the video's size and
// the automatic zoom's progress. The editor screen creates one per opened folder
// and keeps it while the screen shows; canvas, transport, timeline and inspector
// observe its fields (a getter and a change signal each) and call its operations.
// Main thread only. Edits are saved to project.json at once where an operation
// says so, and by a 0.5 s debounced autosave after every change of the project.
#pragma once

#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/auto_zoom_view_model.h"
#include "export/export_error.h"
#include "export/source_video_ends.h"
#include "model/edit_project.h"
#include "model/geometry.h"
#include "model/json_coding.h"
#include "model/trim_state.h"
#include "model/uuid.h"
#include "model/zoom_keyframe.h"
#include "platform/media/media_player.h"

class EditorKeyMonitor;
class RecordingFolderLock;

// How the canvas shows the video: the raw recording or the composed preview.
enum class CanvasMode { raw, preview };

inline constexpr EnumTable<CanvasMode, 2> kCanvasModeStrings{{
    {CanvasMode::raw, "raw"},
    {CanvasMode::preview, "preview"},
}};

class EditorViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isMarkingCut READ isMarkingCut NOTIFY isMarkingCutChanged)
    Q_PROPERTY(bool isCameraReady READ isCameraReady NOTIFY isCameraReadyChanged)
public:
    // Makes one player; the view model asks for the screen's player first, then the
    // camera's (silent, sharing the screen player's clock).
    using PlayerFactory = std::function<std::unique_ptr<MediaPlayer>(const MediaPlayer::Options&)>;

    // The debounce of the autosave.
    static constexpr int kAutosaveDelayMs = 500;
    // A cut must be longer than this to be kept.
    static constexpr double kShortestCut = 1.0 / 30.0;
    // A camera that starts later than this is delayed to match the screen.
    static constexpr double kCameraDelayThreshold = 0.01;

    // Opens the recording folder with the real media players (MediaPlayer::create).
    // Never fails: every missing or unreadable file is replaced by its default.
    explicit EditorViewModel(const std::filesystem::path& recordingFolder, QObject* parent = nullptr);
    // The same with players from `playerFactory` (tests hand in fakes).
    EditorViewModel(const std::filesystem::path& recordingFolder, PlayerFactory playerFactory,
                    QObject* parent = nullptr);
    // Stops playback and an automatic zoom run (its result is dropped), removes the
    // key monitor, and writes a pending autosave so the last edit is kept.
    ~EditorViewModel() override;

    // --- published fields ---
    const EditProject& project() const { return project_; }
    double currentTime() const { return currentTime_; }
    double duration() const { return duration_; }
    bool isPlaying() const { return isPlaying_; }
    CanvasMode canvasMode() const { return canvasMode_; }
    const std::optional<Uuid>& selectedKeyframeID() const { return selectedKeyframeID_; }
    Size videoSize() const { return videoSize_; }
    AutoZoomViewModel* autoZoomViewModel() const { return autoZoomViewModel_; }
    const AutoZoomSettings& autoZoomSettings() const { return autoZoomSettings_; }
    bool isMarkingCut() const { return isMarkingCut_; }
    const std::optional<double>& cutStartMarker() const { return cutStartMarker_; }
    bool isCameraReady() const { return isCameraReady_; }
    // Why video.mov cannot be played (the reader's text); none while it loads or plays.
    const std::optional<std::string>& videoError() const { return videoError_; }
    // Why the timeline ends before the recording does, naming the time: the video
    // is damaged there, or its pictures stop there (a file cut short, or shorter
    // than the recording's stored length). The timeline (duration) is what the
    // export writes. None while loading and for a whole video.
    const std::optional<std::string>& videoNotice() const { return videoNotice_; }
    // Why the camera bubble stops before the timeline ends, naming the time on the
    // timeline: camera.mov is damaged there or its pictures stop there; or why it
    // never shows (camera.mov cannot be read). The bubble shows until
    // cameraShownUntil(), and the export writes it as far. None while loading and
    // for a whole camera video.
    const std::optional<std::string>& cameraNotice() const { return cameraNotice_; }
    // The timeline time from which the camera bubble is left out (+inf: never).
    double cameraShownUntil() const { return cameraShownUntil_; }
    // Where the players found the pictures of video.mov and camera.mov to end, for
    // the export to go by (none of a file not checked yet).
    SourceVideoEnds checkedVideoEnds() const;
    // Why the edits are not on disk: the last save's error, or why this editor
    // saves nothing (another copy of the program edits the recording, or its
    // project.json could neither be read nor kept aside). None once a save has
    // succeeded. Edits go on in memory either way.
    const std::optional<std::string>& saveProblem() const { return saveProblem_; }
    // What the user must know about the recording as it was opened, one line for
    // each file that was not read whole: that project.json held more than the
    // editor keeps (what was cut), or could not be read at all (why, and that a
    // new project took its place), and where the file as it was is kept; that
    // metadata.json could not be read, or only up to a time, so pointer, clicks
    // and keys are missing. None for a recording opened whole. Fixed at opening.
    const std::optional<std::string>& openingNotice() const { return openingNotice_; }

    // Shortcuts of autoZoomViewModel() for the inspector.
    bool isGenerating() const { return autoZoomViewModel_->isGenerating(); }
    int generatedCount() const { return autoZoomViewModel_->generatedCount(); }

    // The frame size the export writes for videoSize (exportOutputSize), or the
    // export's refusal of the project's size. The preview and the automatic zoom take
    // the output size from here only: where the export refuses it, they show the
    // refusal and draw or plan nothing.
    Result<Size, ExportError> outputSize() const;

    // --- players (fixed at opening; the preview shows their frames) ---
    MediaPlayer* player() const { return player_.get(); }
    // Present exactly when the folder held camera.mov at opening.
    MediaPlayer* cameraPlayer() const { return cameraPlayer_.get(); }
    bool hasCameraPlayer() const { return cameraPlayer_ != nullptr; }

    // The folder the editor was opened on.
    const std::filesystem::path& recordingFolder() const { return recordingFolder_; }

    // --- bindings of the canvas and the sidebar (autosaved; an equal value is no change) ---
    void setCanvasMode(CanvasMode mode);
    void setOutputSettings(const OutputSettings& settings);
    void setCursorSettings(const CursorSettings& settings);
    void setAppearanceSettings(const AppearanceSettings& settings);
    void setCameraSettings(const CameraSettings& settings);
    // The settings of the next automatic zoom run; not part of the project.
    void setAutoZoomSettings(const AutoZoomSettings& settings);

    // --- playback ---
    // Starts or pauses both players in step; nothing while the camera is prepared.
    void togglePlayback();
    // Both players to `seconds` (the camera only once ready); the playhead at once.
    // Not clamped: callers clamp.
    void seek(double seconds);

    // --- keyframes ---
    void addKeyframe();
    void addWaypoint(double x, double y);  // video pixels, y from the bottom
    void normalizeKeyframes();
    void addZoomCurvePoint(const Uuid& keyframeID, const ZoomCurvePoint& point);
    void updateZoomCurvePoint(const Uuid& keyframeID, const ZoomCurvePoint& point);  // autosaved only
    void deleteZoomCurvePoint(const Uuid& keyframeID, const Uuid& pointID);
    void updateKeyframe(const ZoomKeyframe& keyframe);
    void deleteKeyframe(const Uuid& keyframeID);
    void selectKeyframe(const std::optional<Uuid>& keyframeID);
    void clearKeyframes();

    // --- trim, cuts and saving ---
    void setTrimIn(double seconds);
    void setTrimOut(double seconds);
    // Starts a cut at the playhead, or finishes the one being marked.
    void toggleCutMarking();
    // Leaves cut marking without a cut (the cancel button and Escape).
    void cancelCutMarking();
    void removeCut(const Uuid& cutID);
    void resetTrim();
    // The length that remains after the trim and the cuts.
    double effectiveDuration() const;
    // Sorted by start; overlapping or touching ranges merged, keeping the earliest's id.
    static std::vector<TimeRange> mergeCutSegments(const std::vector<TimeRange>& segments);
    // Writes project.json, then the settings groups into settings.json.
    void saveProject();
    void updateDefaultSettings();

    // --- automatic zoom ---
    // Starts a run over copies of the events; when it finishes the project's keyframes
    // are replaced, the selection cleared and the project saved (autoZoomFinished).
    // Nothing while a run is under way. A project whose output size the export
    // refuses gets no run: the automatic zoom's error says why, the keyframes stay.
    void generateAutoZoom();

signals:
    void projectChanged();
    void currentTimeChanged();
    void durationChanged();
    void isPlayingChanged();
    void canvasModeChanged();
    void selectedKeyframeIDChanged();
    void videoSizeChanged();
    void autoZoomSettingsChanged();
    void isMarkingCutChanged();
    void cutStartMarkerChanged();
    void isCameraReadyChanged();
    void videoErrorChanged();
    void videoNoticeChanged();
    // With the camera notice, cameraShownUntil may have changed.
    void cameraNoticeChanged();
    void saveProblemChanged();
    // A run of generateAutoZoom has replaced the keyframes and saved.
    void autoZoomFinished();

private:
    friend class EditorKeyMonitor;

    // What opening the project learned that opening the players needs.
    struct OpenedProject {
        bool isNewProject = false;
        // Whether the stored project named its camera settings, when read before
        // the file went to its kept name.
        std::optional<bool> storedCameraChoice;
        bool operator==(const OpenedProject&) const = default;
    };
    void open(const PlayerFactory& playerFactory);
    OpenedProject openProject();
    void openPlayers(const PlayerFactory& playerFactory, const OpenedProject& opened);
    void startEditing();
    void loadMetadata(const std::filesystem::path& folder);
    // One more line of the opening notice.
    void addOpeningNotice(std::string notice);
    void setupTimeObserver();
    void setupEndObserver();
    void setupKeyMonitor();
    void handlePlaybackTick(double time);
    void handlePlayedToEnd();
    void handleVideoFailed();
    void handleVideoLoaded(double duration, QSize naturalSize);
    void holdProjectToVideo();
    void updateVideoNotice();
    void handleCameraLoaded();
    void updateCameraNotice();
    // Key actions (run a moment after the key monitor swallowed the key).
    void handleEscape();
    void stepPlayhead(double delta);
    bool isRangeRestricted() const;
    double rangeEnd() const;
    void pausePlayers();

    // Every change of the project goes through here: it publishes and restarts the autosave.
    void changeProject(const std::function<void(EditProject&)>& edit);
    void setCurrentTime(double seconds);
    void setIsPlaying(bool playing);
    void setSelectedKeyframeID(const std::optional<Uuid>& id);
    void setMarking(bool marking, std::optional<double> marker);
    void setIsCameraReady(bool ready);
    void runAutosave();
    void setSaveProblem(std::optional<std::string> problem);

    std::filesystem::path recordingFolder_;
    EditProject project_;
    double currentTime_ = 0;
    double duration_ = 0;
    bool isPlaying_ = false;
    CanvasMode canvasMode_ = CanvasMode::preview;
    std::optional<Uuid> selectedKeyframeID_;
    Size videoSize_{1920, 1080};
    AutoZoomViewModel* autoZoomViewModel_ = nullptr;  // child of this object
    AutoZoomSettings autoZoomSettings_;
    bool isMarkingCut_ = false;
    std::optional<double> cutStartMarker_;
    bool isCameraReady_ = true;
    std::optional<std::string> videoError_;
    std::optional<std::string> videoNotice_;
    std::optional<std::string> cameraNotice_;
    double cameraShownUntil_ = std::numeric_limits<double>::infinity();
    std::optional<std::string> cameraError_;  // why camera.mov cannot be played
    std::optional<std::string> saveProblem_;
    std::optional<std::string> openingNotice_;
    double recordedDuration_ = 0;  // the recording's stored length; 0 when unknown

    std::unique_ptr<MediaPlayer> player_;
    std::unique_ptr<MediaPlayer> cameraPlayer_;
    std::optional<int> timeObserver_;
    bool hasEndObserver_ = false;
    std::unique_ptr<EditorKeyMonitor> keyMonitor_;
    QTimer autosaveTimer_;
    bool autosaveArmed_ = false;
    // False when project.json could neither be read nor kept aside, or another
    // editor holds the folder: it is not written.
    bool mayWriteProjectFile_ = true;
    std::unique_ptr<RecordingFolderLock> folderLock_;
};
