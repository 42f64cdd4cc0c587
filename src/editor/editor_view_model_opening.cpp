// Opening a recording folder (project, players, metadata) and saving the project.
#include "editor/editor_view_model.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/editor_log.h"
#include "editor/project_file_keeper.h"
#include "export/cursor_image_loader.h"
#include "model/app_settings.h"
#include "model/file_io.h"
#include "model/json_sax.h"
#include "model/recording_folder_layout.h"
#include "model/recording_folder_lock.h"
#include "model/recording_metadata.h"
#include "model/temporary_file.h"
#include "support/clock_time.h"

namespace fs = std::filesystem;

namespace {

// Why a stored file could not be read, in the words of the notice line: the
// reader's text with the file named by its name alone.
std::string unreadableFileText(const fs::path& file, const std::string& error) {
    const std::string name = file.filename().string();
    if (error == kJsonTooDeepMessage) return name + " nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    if (error == kEmptyJsonMessage) return name + " is empty";
    if (error == kJsonCutShortMessage) return name + " is cut short";
    if (error == kInvalidJsonMessage) return name + " is not valid JSON";
    // Opening and reading name the file and say what it is or what the system
    // answered; anything else is a decoder's text, about a value.
    std::string text = error;
    if (const auto at = text.find(file.string()); at != std::string::npos) text.replace(at, file.string().size(), name);
    const bool saysCouldNot = text.rfind("Could not ", 0) == 0;
    if (text == error && !saysCouldNot) return name + " holds a value the editor cannot read (" + error + ")";
    if (saysCouldNot) text[0] = 'c';
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// What became of a project.json that could not be read.
struct BrokenProjectFile {
    bool kept = false;
    std::string notice;  // for the editor's window
};

// Moves a project.json that could not be read aside, so the first save does not
// destroy what the user may still recover. Never replaces an existing file. Not
// kept when it could not be kept: then it must not be written over either. Not
// when another copy of the program holds the recording: this editor writes
// nothing then, and the file stays as it is.
BrokenProjectFile keepBrokenProjectFile(const fs::path& file, const std::string& reason, bool heldByOther) {
    BrokenProjectFile result;
    result.notice = "This project could not be read: " + unreadableFileText(file, reason) +
                    ". The editor opened a new one in its place.";
    if (heldByOther) {
        result.notice += " Its file is left as it is.";
        return result;
    }
    const std::string stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss").toStdString();
    auto kept = keepFileAside(file, file.string() + ".broken-" + stamp);
    if (kept.ok()) {
        qCWarning(lcEditor, "Ostraval: could not read \"%s\" (%s); kept it as \"%s\" and opened a new project",
                  file.c_str(), reason.c_str(), kept.value().c_str());
        result.kept = true;
        result.notice +=
            " The original is kept in the recording's folder as \"" + kept.value().filename().string() + "\".";
        return result;
    }
    qCCritical(lcEditor,
               "Ostraval: could not read \"%s\" (%s) nor keep it aside (%s); the editor leaves it as it is and "
               "saves no edits of this recording",
               file.c_str(), reason.c_str(), kept.error().c_str());
    result.notice += " The original could not be kept aside, so it is left as it is.";
    return result;
}

// What became of a project.json that held more than the size limits keep.
struct UncutProjectFile {
    bool kept = false;
    std::string notice;  // for the editor's window
};

// Keeps a project.json that the size limits cut down at reading: the editor's
// first save writes the cut project, so the file as it was goes to a fresh name
// beside it first. Not when another copy of the program holds the recording: this
// editor writes nothing then, and the file stays as it is.
UncutProjectFile keepUncutProjectFile(const fs::path& file, const std::vector<std::string>& cuts, bool heldByOther) {
    std::string what;
    for (const std::string& cut : cuts) what += (what.empty() ? "it " : "; it ") + cut;
    UncutProjectFile result;
    result.notice = "This project was cut to the editor's limits: " + what + ".";
    if (heldByOther) {
        result.notice += " Its file is left as it is.";
        return result;
    }
    const std::string stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss").toStdString();
    auto kept = keepFileAside(file, file.string() + ".uncut-" + stamp);
    if (kept.ok()) {
        qCWarning(lcEditor, "Ostraval: \"%s\" was cut to the size limits; kept the file as it was as \"%s\"",
                  file.c_str(), kept.value().c_str());
        result.kept = true;
        result.notice +=
            " The original is kept in the recording's folder as \"" + kept.value().filename().string() + "\".";
        return result;
    }
    qCCritical(lcEditor,
               "Ostraval: \"%s\" was cut to the size limits and could not be kept aside (%s); the editor leaves it "
               "as it is and saves no edits of this recording",
               file.c_str(), kept.error().c_str());
    result.notice += " The original could not be kept aside, so it is left as it is.";
    return result;
}

// True when a stored project names its camera settings (present and not null).
bool storedProjectHasCameraSettings(const fs::path& file) {
    auto json = readJsonFile(file);
    if (!json.ok() || !json->is_object()) return false;
    auto it = json->find("cameraSettings");
    return it != json->end() && !it->is_null();
}

constexpr const char* kShownWithoutEvents = " The editor and the export show the recording without them.";

// What the notice line says of a metadata.json read up to where it is cut short.
std::string cutShortMetadataNotice(const MetadataCutShort& cutShort, const std::vector<CursorEvent>& kept) {
    const std::string name = kRecordingMetadataFileName;
    if (!cutShort.insideEvents) {
        return "This recording's " + name +
               " is cut short after its pointer, clicks and keys: what followed them could not be read. The editor "
               "and the export draw the pointer as an arrow where its shape is missing.";
    }
    if (kept.empty())
        return "The pointer, clicks and keys of this recording could not be read: " + name + " is cut short." +
               kShownWithoutEvents;
    return "The pointer, clicks and keys of this recording after " + movieTimeText(kept.back().timestamp) +
           " could not be read: " + name + " is cut short there. The editor and the export show the recording " +
           "without them from there.";
}

// Takes away the hidden temporaries that saves of the folder's files killed
// before their rename left (where the file system gave them names).
void removeStaleSaves(const fs::path& folder) {
    const StaleTemporarySweep sweep = TemporaryFile::removeStale(
        folder, {.names = {kEditProjectFileName, kRecordingMetadataFileName}, .extension = {}});
    for (const std::string& name : sweep.removed)
        qCInfo(lcEditor, "Ostraval: removed \"%s\" from \"%s\", left by a save that did not finish", name.c_str(),
               folder.c_str());
    for (const std::string& problem : sweep.problems) qCWarning(lcEditor, "Ostraval: %s", problem.c_str());
}

// What the notice line says of cursor image descriptions that could not be read.
std::string unreadableImagesNotice(size_t count) {
    const bool one = count == 1;
    return "This recording's " + std::string(kRecordingMetadataFileName) + " holds " + std::to_string(count) +
           (one ? " pointer shape" : " pointer shapes") +
           " that could not be read. The editor and the export draw the pointer as an arrow where " +
           (one ? "that shape was" : "those shapes were") + " in use.";
}

EditProject newProject(const fs::path& folder) {
    const AppSettings settings = AppSettings::loadOrDefaults();
    EditProject project;
    project.recordingPath = folder;
    // A size or rate the export refuses is not passed on: the new project can be exported.
    project.outputSettings = settings.outputSettings.heldToExport();
    project.cursorSettings = settings.cursorSettings;
    project.autoZoomSettings = settings.autoZoomSettings;
    project.appearanceSettings = settings.appearanceSettings;
    project.cameraSettings = settings.cameraSettings;
    return project;
}

}  // namespace

void EditorViewModel::open(const PlayerFactory& playerFactory) {
    const OpenedProject opened = openProject();
    openPlayers(playerFactory, opened);
    startEditing();
}

// The project: the folder's own, or a new one from the default settings.
EditorViewModel::OpenedProject EditorViewModel::openProject() {
    OpenedProject opened;
    const fs::path projectFile = recordingFolder_ / kEditProjectFileName;
    // Another copy of the program editing this recording keeps its project file:
    // this one shows the recording and edits it without saving.
    folderLock_ = std::make_unique<RecordingFolderLock>(recordingFolder_);
    const bool heldByOther = folderLock_->state() == RecordingFolderLock::State::heldByOther;
    if (heldByOther) {
        mayWriteProjectFile_ = false;
        saveProblem_ = "this recording is open in another copy of Ostraval";
        qCWarning(lcEditor, "Ostraval: \"%s\" is open in another copy of Ostraval; its edits here are not saved",
                  recordingFolder_.c_str());
    }
    if (!heldByOther) removeStaleSaves(recordingFolder_);
    std::vector<std::string> cuts;
    auto loaded = EditProject::load(recordingFolder_, &cuts);
    if (loaded.ok()) {
        project_ = std::move(loaded).value();
        project_.recordingPath = recordingFolder_;
        if (!cuts.empty()) {
            // Read before the file may go to its kept name.
            opened.storedCameraChoice = storedProjectHasCameraSettings(projectFile);
            UncutProjectFile uncut = keepUncutProjectFile(projectFile, cuts, heldByOther);
            addOpeningNotice(std::move(uncut.notice));
            if (!uncut.kept && !heldByOther) {
                mayWriteProjectFile_ = false;
                saveProblem_ = "project.json was cut to the editor's limits and could not be kept aside";
            }
        }
    } else {
        std::error_code error;
        if (fs::symlink_status(projectFile, error).type() != fs::file_type::not_found && !error) {
            BrokenProjectFile broken = keepBrokenProjectFile(projectFile, loaded.error(), heldByOther);
            addOpeningNotice(std::move(broken.notice));
            if (!broken.kept && !heldByOther) {
                mayWriteProjectFile_ = false;
                saveProblem_ = "project.json could not be read nor kept aside";
            }
        }
        project_ = newProject(recordingFolder_);
        opened.isNewProject = true;
    }
    return opened;
}

// The screen's player, and the camera's when the folder holds camera.mov.
void EditorViewModel::openPlayers(const PlayerFactory& playerFactory, const OpenedProject& opened) {
    MediaPlayer::Options screenOptions;
    screenOptions.playsAudio = true;
    player_ = playerFactory(screenOptions);
    connect(player_.get(), &MediaPlayer::loaded, this, &EditorViewModel::handleVideoLoaded);
    // The check of where the pictures end comes after the load; it may shorten the timeline.
    connect(player_.get(), &MediaPlayer::videoEndChecked, this,
            [this] { handleVideoLoaded(player_->duration(), player_->naturalSize()); });
    connect(player_.get(), &MediaPlayer::failed, this, [this](const MediaError& error) {
        qCWarning(lcEditor, "Ostraval: the editor cannot play %s: %s", kRecordingVideoFileName, error.message.c_str());
        videoError_ = error.message;
        emit videoErrorChanged();
        handleVideoFailed();
    });
    player_->open(recordingFolder_ / kRecordingVideoFileName);

    const fs::path cameraFile = recordingFolder_ / kRecordingCameraFileName;
    std::error_code error;
    if (fs::exists(cameraFile, error)) {
        MediaPlayer::Options cameraOptions;
        cameraOptions.playsAudio = false;
        // On the screen player's clock: both show the same item time.
        cameraOptions.clock = player_->clock();
        cameraPlayer_ = playerFactory(cameraOptions);
        connect(cameraPlayer_.get(), &MediaPlayer::failed, this, [this](const MediaError& error) {
            qCWarning(lcEditor, "Ostraval: the editor cannot play %s: %s", kRecordingCameraFileName,
                      error.message.c_str());
            cameraError_ = error.message;
            updateCameraNotice();
            setIsCameraReady(true);
        });
        connect(cameraPlayer_.get(), &MediaPlayer::videoEndChecked, this, &EditorViewModel::updateCameraNotice);
        cameraPlayer_->open(cameraFile);
        // The bubble is switched on for a recording with a camera, unless the user
        // already stored a choice for this project.
        auto storedChoice = [&] {
            return opened.storedCameraChoice ? *opened.storedCameraChoice
                                             : storedProjectHasCameraSettings(recordingFolder_ / kEditProjectFileName);
        };
        if (!project_.cameraSettings.enabled && (opened.isNewProject || !storedChoice()))
            project_.cameraSettings.enabled = true;
    }
}

// Observers, the recording's metadata, the camera's start and the autosave.
void EditorViewModel::startEditing() {
    setupTimeObserver();
    setupEndObserver();
    setupKeyMonitor();

    loadMetadata(recordingFolder_);
    updateVideoNotice();

    if (cameraPlayer_ && project_.cameraStartDelay > kCameraDelayThreshold) {
        isCameraReady_ = false;
        connect(cameraPlayer_.get(), &MediaPlayer::loaded, this, &EditorViewModel::handleCameraLoaded);
        if (cameraPlayer_->isLoaded()) handleCameraLoaded();
    }

    if (auto* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (autosaveTimer_.isActive()) {
                autosaveTimer_.stop();
                saveProject();
            }
        });
    }
    autosaveArmed_ = true;
    autosaveTimer_.start();
}

void EditorViewModel::loadMetadata(const fs::path& folder) {
    std::optional<MetadataCutShort> cutShort;
    auto metadata = loadRecordingMetadata(folder, &cutShort);
    if (!metadata.ok()) {
        // A recording without the file has nothing to lose; one whose file cannot
        // be read loses every pointer move, click and key, and says so.
        const fs::path file = folder / kRecordingMetadataFileName;
        std::error_code error;
        if (fs::symlink_status(file, error).type() == fs::file_type::not_found) return;
        qCWarning(lcEditor,
                  "Ostraval: could not read \"%s\" (%s); the recording opens without its pointer, "
                  "clicks and keys",
                  file.c_str(), metadata.error().c_str());
        addOpeningNotice("The pointer, clicks and keys of this recording could not be read: " +
                         unreadableFileText(file, metadata.error()) + "." + kShownWithoutEvents);
        return;
    }
    if (cutShort) addOpeningNotice(cutShortMetadataNotice(*cutShort, metadata->cursorEvents));
    const auto unreadableImages = std::count_if(metadata->cursorImageInfos.begin(), metadata->cursorImageInfos.end(),
                                                [](const CursorImageInfo& info) { return !info.isReadable; });
    if (unreadableImages > 0) addOpeningNotice(unreadableImagesNotice(size_t(unreadableImages)));
    recordedDuration_ = metadata->checkedDuration();
    project_.videoHeight = double(metadata->checkedScreenHeight());
    project_.cameraStartDelay = metadata->checkedCameraStartDelay();
    // Moved, not copied: a long recording's events are its largest part.
    project_.cursorEvents = std::move(metadata->cursorEvents);
    project_.cursorImageInfos = std::move(metadata->cursorImageInfos);
    // An image that cannot be read keeps its number as an empty entry, so the
    // events' image numbers still name the right images.
    const auto images = loadCursorImages(folder, project_.cursorImageInfos.size());
    project_.cursorImages.clear();
    project_.cursorImages.reserve(images.size());
    for (const auto& image : images)
        project_.cursorImages.push_back(image.isNull() ? nullptr : std::make_shared<const QImage>(image));
}

void EditorViewModel::addOpeningNotice(std::string notice) {
    openingNotice_ = openingNotice_ ? *openingNotice_ + "\n" + notice : std::move(notice);
}

void EditorViewModel::handleVideoLoaded(double duration, QSize naturalSize) {
    if (!(duration >= 0) || !std::isfinite(duration)) duration = 0;
    if (duration != duration_) {
        duration_ = duration;
        emit durationChanged();
    }
    if (naturalSize.width() > 0 && naturalSize.height() > 0) {
        const Size size{double(naturalSize.width()), double(naturalSize.height())};
        if (size != videoSize_) {
            videoSize_ = size;
            emit videoSizeChanged();
        }
    }
    normalizeKeyframes();
    holdProjectToVideo();
    updateVideoNotice();
    updateCameraNotice();
}

void EditorViewModel::updateVideoNotice() {
    std::optional<std::string> notice;
    const std::string end = movieTimeText(duration_);
    const std::string shown = " The editor shows it, and the export writes it, up to there.";
    // A recording's stored length is its video's, within a frame or two.
    constexpr double kShortOfRecordingSeconds = 0.5;
    const std::optional<ReadableVideoEnd> checked = player_ ? player_->videoEnd() : std::nullopt;
    const ReadableVideoEnd::Stop stop = checked && duration_ > 0 ? checked->stop : ReadableVideoEnd::Stop::none;
    if (stop == ReadableVideoEnd::Stop::damaged) {
        // Damage that the editor stops at lasts to the video's last picture.
        notice = "The recording's video is damaged from " + end + " to its end." + shown;
    } else if (duration_ > 0 && recordedDuration_ - duration_ > kShortOfRecordingSeconds) {
        notice = "The recording's video ends at " + end + ", before the end of the recording (" +
                 movieTimeText(recordedDuration_) + ")." + shown;
    } else if (stop == ReadableVideoEnd::Stop::cutShort) {
        notice = "The recording's video ends at " + end + ": the rest of the file is missing or unreadable." + shown;
    }
    if (notice == videoNotice_) return;
    videoNotice_ = std::move(notice);
    if (videoNotice_) qCWarning(lcEditor, "Ostraval: %s: %s", recordingFolder_.c_str(), videoNotice_->c_str());
    emit videoNoticeChanged();
}

void EditorViewModel::updateCameraNotice() {
    std::optional<std::string> notice;
    double shownUntil = std::numeric_limits<double>::infinity();
    const std::optional<ReadableVideoEnd> checked = cameraPlayer_ ? cameraPlayer_->videoEnd() : std::nullopt;
    if (cameraError_) {
        shownUntil = 0;
        notice = "The camera video cannot be read (" + *cameraError_ +
                 "). The editor shows the recording, and the export writes it, without the camera.";
    } else if (checked && duration_ > 0) {
        // On the timeline, where the camera's pictures begin after its start delay.
        const double until = ::cameraShownUntil(*checked, project_.cameraStartDelay, duration_);
        if (until < duration_) {
            shownUntil = until;
            const std::string end = movieTimeText(until);
            const std::string shown = " The editor shows the camera, and the export writes it, up to there.";
            if (checked->stop == ReadableVideoEnd::Stop::damaged) {
                notice = "The camera video is damaged at " + end + "." + shown;
            } else {
                notice = "The camera video ends at " + end + ", before the end of the recording (" +
                         movieTimeText(duration_) + ")." + shown;
            }
        }
    }
    if (notice == cameraNotice_ && shownUntil == cameraShownUntil_) return;
    cameraNotice_ = std::move(notice);
    cameraShownUntil_ = shownUntil;
    if (cameraNotice_) qCWarning(lcEditor, "Ostraval: %s: %s", recordingFolder_.c_str(), cameraNotice_->c_str());
    emit cameraNoticeChanged();
}

SourceVideoEnds EditorViewModel::checkedVideoEnds() const {
    SourceVideoEnds ends;
    if (player_) ends.screen = player_->videoEnd();
    if (cameraPlayer_) ends.camera = cameraPlayer_->videoEnd();
    return ends;
}

void EditorViewModel::holdProjectToVideo() {
    if (!(duration_ > 0)) return;
    // Trims, cuts and keyframes within the video's length: nothing planned, shown
    // or saved past its end.
    TrimState trim = trimHeldToMedia(project_.trimState, duration_, project_.outputSettings.checkedFps());
    std::vector<ZoomKeyframe> keyframes = keyframesHeldToMedia(project_.keyframes, duration_);
    if (trim == project_.trimState && keyframes == project_.keyframes) return;
    changeProject([&](EditProject& p) {
        p.trimState = std::move(trim);
        p.keyframes = std::move(keyframes);
    });
    saveProject();
}

void EditorViewModel::handleCameraLoaded() {
    if (isCameraReady_) return;
    cameraPlayer_->setStartOffset(project_.cameraStartDelay);
    setIsCameraReady(true);
}

void EditorViewModel::saveProject() {
    // The project file goes into the folder the editor was opened on; a folder that
    // is gone is not made again (the write fails and the older state stays). A file
    // that could neither be read nor kept aside is left alone.
    if (mayWriteProjectFile_) {
        if (auto saved = project_.save(); !saved.ok()) {
            qCCritical(lcEditor, "Ostraval: could not save \"%s\": %s", project_.filePath().c_str(),
                       saved.error().c_str());
            setSaveProblem(saved.error());
        } else {
            setSaveProblem(std::nullopt);
        }
    }
    updateDefaultSettings();
}

void EditorViewModel::setSaveProblem(std::optional<std::string> problem) {
    if (problem == saveProblem_) return;
    saveProblem_ = std::move(problem);
    emit saveProblemChanged();
}

void EditorViewModel::updateDefaultSettings() {
    AppSettings settings;
    if (auto stored = AppSettings::loadFrom(AppSettings::filePath()); stored.ok()) {
        settings.defaultCameraEnabled = stored->defaultCameraEnabled;
        settings.defaultAudioEnabled = stored->defaultAudioEnabled;
    }
    settings.outputSettings = project_.outputSettings;
    settings.cursorSettings = project_.cursorSettings;
    settings.appearanceSettings = project_.appearanceSettings;
    settings.cameraSettings = project_.cameraSettings;
    settings.autoZoomSettings = project_.autoZoomSettings;
    settings.save();
}

void EditorViewModel::runAutosave() { saveProject(); }
