#include "editor/editor_view_model.h"

#include <fcntl.h>
#include <stdio.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>

#include "editor/editor_key_monitor.h"
#include "model/app_settings.h"
#include "model/file_io.h"
#include "model/recording_metadata.h"
#include "export/cursor_image_loader.h"
#include "platform/host_clock.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kVideoFileName = "video.mov";
constexpr const char* kCameraFileName = "camera.mov";
constexpr double kPeriodicInterval = 1.0 / 30.0;
constexpr double kStartLead = 0.05;  // both players start this far ahead of now

template <typename T, typename Less>
void stableSortBy(std::vector<T>& list, Less less) {
    std::stable_sort(list.begin(), list.end(), less);
}

void sortKeyframes(std::vector<ZoomKeyframe>& keyframes) {
    stableSortBy(keyframes, [](const ZoomKeyframe& a, const ZoomKeyframe& b) { return a.timestamp < b.timestamp; });
}

void sortCurve(std::vector<ZoomCurvePoint>& curve) {
    stableSortBy(curve, [](const ZoomCurvePoint& a, const ZoomCurvePoint& b) { return a.time < b.time; });
}

ZoomKeyframe* findKeyframe(std::vector<ZoomKeyframe>& keyframes, const Uuid& id) {
    for (auto& keyframe : keyframes)
        if (keyframe.id == id) return &keyframe;
    return nullptr;
}

// Moves a project.json that could not be read aside, so the first autosave does
// not destroy what the user may still recover. Never replaces an existing file.
void keepBrokenProjectFile(const fs::path& file, const std::string& reason) {
    const std::string stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss").toStdString();
    const fs::path base = file.string() + ".broken-" + stamp;
    for (int attempt = 1; attempt < 100; ++attempt) {
        const fs::path target = attempt == 1 ? base : fs::path(base.string() + "_" + std::to_string(attempt));
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            std::cerr << "Ostraval: could not read " << file << " (" << reason << "); kept it as " << target
                      << " and opened a new project\n";
            return;
        }
        if (errno != EEXIST) {
            std::cerr << "Ostraval: could not read " << file << " (" << reason << ") nor move it aside: "
                      << std::strerror(errno) << "\n";
            return;
        }
    }
    std::cerr << "Ostraval: could not read " << file << " (" << reason << ") nor find a free name to keep it\n";
}

// True when a stored project names its camera settings (present and not null).
bool storedProjectHasCameraSettings(const fs::path& file) {
    auto json = readJsonFile(file);
    if (!json.ok() || !json->is_object()) return false;
    auto it = json->find("cameraSettings");
    return it != json->end() && !it->is_null();
}

EditProject newProject(const fs::path& folder) {
    const AppSettings settings = AppSettings::loadOrDefaults();
    EditProject project;
    project.recordingPath = folder;
    project.outputSettings = settings.outputSettings;
    project.cursorSettings = settings.cursorSettings;
    project.autoZoomSettings = settings.autoZoomSettings;
    project.appearanceSettings = settings.appearanceSettings;
    project.cameraSettings = settings.cameraSettings;
    return project;
}

}  // namespace

EditorViewModel::EditorViewModel(const fs::path& recordingFolder, PlayerFactory playerFactory, QObject* parent)
    : QObject(parent), recordingFolder_(recordingFolder), autoZoomViewModel_(new AutoZoomViewModel(this)) {
    autosaveTimer_.setSingleShot(true);
    autosaveTimer_.setInterval(kAutosaveDelayMs);
    connect(&autosaveTimer_, &QTimer::timeout, this, &EditorViewModel::runAutosave);
    open(playerFactory);
}

EditorViewModel::~EditorViewModel() {
    // A run under way is stopped and waited for; its result is dropped.
    delete autoZoomViewModel_;
    autoZoomViewModel_ = nullptr;
    keyMonitor_.reset();
    if (player_ && timeObserver_) player_->removeTimeObserver(*timeObserver_);
    timeObserver_.reset();
    if (player_) player_->disconnect(this);
    if (cameraPlayer_) cameraPlayer_->disconnect(this);
    if (autosaveTimer_.isActive()) {
        autosaveTimer_.stop();
        saveProject();
    }
    cameraPlayer_.reset();
    player_.reset();
}

void EditorViewModel::open(const PlayerFactory& playerFactory) {
    // The project: the folder's own, or a new one from the default settings.
    const fs::path projectFile = recordingFolder_ / kEditProjectFileName;
    bool isNewProject = false;
    auto loaded = EditProject::load(recordingFolder_);
    if (loaded.ok()) {
        project_ = std::move(loaded).value();
        project_.recordingPath = recordingFolder_;
    } else {
        std::error_code error;
        if (fs::symlink_status(projectFile, error).type() != fs::file_type::not_found && !error)
            keepBrokenProjectFile(projectFile, loaded.error());
        project_ = newProject(recordingFolder_);
        isNewProject = true;
    }

    MediaPlayer::Options screenOptions;
    screenOptions.playsAudio = true;
    player_ = playerFactory(screenOptions);
    connect(player_.get(), &MediaPlayer::loaded, this, &EditorViewModel::handleVideoLoaded);
    connect(player_.get(), &MediaPlayer::failed, this, [](const MediaError& error) {
        std::cerr << "Ostraval: the editor cannot play video.mov: " << error.message << "\n";
    });
    player_->open(recordingFolder_ / kVideoFileName);

    const fs::path cameraFile = recordingFolder_ / kCameraFileName;
    std::error_code error;
    if (fs::exists(cameraFile, error)) {
        MediaPlayer::Options cameraOptions;
        cameraOptions.playsAudio = false;
        // On the screen player's clock: both show the same item time.
        cameraOptions.clock = player_->clock();
        cameraPlayer_ = playerFactory(cameraOptions);
        connect(cameraPlayer_.get(), &MediaPlayer::failed, this, [this](const MediaError& error) {
            std::cerr << "Ostraval: the editor cannot play camera.mov: " << error.message << "\n";
            setIsCameraReady(true);
        });
        cameraPlayer_->open(cameraFile);
        // The bubble is switched on for a recording with a camera, unless the user
        // already stored a choice for this project.
        if (!project_.cameraSettings.enabled &&
            (isNewProject || !storedProjectHasCameraSettings(projectFile)))
            project_.cameraSettings.enabled = true;
    }

    setupTimeObserver();
    setupEndObserver();
    setupKeyMonitor();

    loadMetadata(recordingFolder_);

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
    auto metadata = loadRecordingMetadata(folder);
    if (!metadata.ok()) return;
    project_.cursorEvents = metadata->cursorEvents;
    project_.cursorImageInfos = metadata->cursorImageInfos;
    project_.videoHeight = double(metadata->checkedScreenHeight());
    project_.cameraStartDelay = metadata->checkedCameraStartDelay();
    // An image that cannot be read keeps its number as an empty entry, so the
    // events' image numbers still name the right images.
    const auto images = loadCursorImages(folder, project_.cursorImageInfos.size());
    project_.cursorImages.clear();
    project_.cursorImages.reserve(images.size());
    for (const auto& image : images)
        project_.cursorImages.push_back(image.isNull() ? nullptr : std::make_shared<const QImage>(image));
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
}

void EditorViewModel::handleCameraLoaded() {
    if (isCameraReady_) return;
    cameraPlayer_->setStartOffset(project_.cameraStartDelay);
    setIsCameraReady(true);
}

Size EditorViewModel::outputSize() const {
    const OutputSettings& output = project_.outputSettings;
    return {output.outputWidth(videoSize_.width, videoSize_.height), output.resolution.height};
}

// --- published setters ---

void EditorViewModel::changeProject(const std::function<void(EditProject&)>& edit) {
    edit(project_);
    emit projectChanged();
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

// --- playback ---

void EditorViewModel::setupTimeObserver() {
    if (timeObserver_) player_->removeTimeObserver(*timeObserver_);
    timeObserver_ = player_->addPeriodicTimeObserver(kPeriodicInterval, this, [this](double time) {
        QMetaObject::invokeMethod(this, [this, time] { handlePlaybackTick(time); }, Qt::QueuedConnection);
    });
}

void EditorViewModel::setupEndObserver() {
    if (hasEndObserver_) return;
    hasEndObserver_ = true;
    connect(player_.get(), &MediaPlayer::playedToEnd, this, [this] {
        QMetaObject::invokeMethod(this, [this] { handlePlayedToEnd(); }, Qt::QueuedConnection);
    });
}

void EditorViewModel::setupKeyMonitor() { keyMonitor_ = std::make_unique<EditorKeyMonitor>(this); }

bool EditorViewModel::isRangeRestricted() const {
    const TrimState& trim = project_.trimState;
    return trim.inPoint > 0 || trim.outPoint.has_value() || !trim.cutSegments.empty();
}

double EditorViewModel::rangeEnd() const { return project_.trimState.outPoint.value_or(duration_); }

void EditorViewModel::pausePlayers() {
    player_->pause();
    if (cameraPlayer_) cameraPlayer_->pause();
}

void EditorViewModel::seek(double seconds) {
    player_->seek(seconds);
    if (isCameraReady_ && cameraPlayer_) cameraPlayer_->seek(seconds);
    setCurrentTime(seconds);
}

void EditorViewModel::togglePlayback() {
    if (!isCameraReady_) return;
    if (isPlaying_) {
        pausePlayers();
        setIsPlaying(false);
        return;
    }
    if (isRangeRestricted()) {
        const double in = project_.trimState.inPoint;
        if (currentTime_ < in || currentTime_ >= rangeEnd()) seek(in);
    }
    const double hostTime = hostTimeSeconds() + kStartLead;
    const double itemTime = player_->currentTime();
    player_->setRate(1.0, itemTime, hostTime);
    if (cameraPlayer_) cameraPlayer_->setRate(1.0, itemTime, hostTime);
    setIsPlaying(true);
}

void EditorViewModel::handlePlaybackTick(double time) {
    setCurrentTime(time);
    if (!isPlaying_ || !isRangeRestricted()) return;
    if (rangeEnd() <= time) {
        pausePlayers();
        setIsPlaying(false);
        return;
    }
    std::vector<TimeRange> cuts = project_.trimState.cutSegments;
    stableSortBy(cuts, [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    for (const TimeRange& cut : cuts) {
        if (cut.start <= time && time < cut.end) {
            seek(cut.end);
            return;
        }
    }
}

void EditorViewModel::handlePlayedToEnd() {
    pausePlayers();
    setIsPlaying(false);
    seek(project_.trimState.inPoint);
}

void EditorViewModel::handleEscape() {
    if (isMarkingCut_) {
        cancelCutMarking();
    } else if (selectedKeyframeID_) {
        setSelectedKeyframeID(std::nullopt);
    }
}

void EditorViewModel::stepPlayhead(double delta) {
    if (isPlaying_) togglePlayback();
    const double target = currentTime_ + delta;
    if (delta < 0)
        seek(target < 0 ? 0 : target);
    else
        seek(duration_ < target ? duration_ : target);
}

// --- keyframes ---

void EditorViewModel::addKeyframe() {
    const double t = currentTime_;
    for (const ZoomKeyframe& keyframe : project_.keyframes)
        if (keyframe.timestamp <= t && t < keyframe.endTime) return;
    const double W = videoSize_.width;
    const double H = videoSize_.height;
    const double w = W * 0.7;
    const double h = H * 0.7;
    ZoomKeyframe keyframe;
    keyframe.timestamp = t;
    keyframe.endTime = duration_ < t + 2 ? duration_ : t + 2;
    keyframe.rect = Rect((W - w) * 0.5, (H - h) * 0.5, w, h);
    keyframe.transitionDuration = 0.5;
    keyframe.easingType = EasingType::easeInOut;
    changeProject([&](EditProject& p) {
        p.keyframes.push_back(keyframe);
        sortKeyframes(p.keyframes);
    });
    saveProject();
}

void EditorViewModel::addWaypoint(double x, double y) {
    if (!selectedKeyframeID_) return;
    ZoomKeyframe* keyframe = findKeyframe(project_.keyframes, *selectedKeyframeID_);
    if (!keyframe) return;
    const double t = currentTime_;
    if (keyframe->timestamp > t || t > keyframe->endTime) return;
    changeProject([&](EditProject&) {
        keyframe->waypoints.push_back({t, x, y});
        stableSortBy(keyframe->waypoints,
                     [](const ZoomWaypoint& a, const ZoomWaypoint& b) { return a.time < b.time; });
    });
    saveProject();
}

void EditorViewModel::normalizeKeyframes() {
    std::vector<ZoomKeyframe> keyframes = project_.keyframes;
    bool changed = false;
    const bool anyOpen = std::any_of(keyframes.begin(), keyframes.end(),
                                     [](const ZoomKeyframe& k) { return k.endTime < 0; });
    if (anyOpen) {
        changed = true;
        sortKeyframes(keyframes);
        for (size_t i = 0; i < keyframes.size(); ++i) {
            if (keyframes[i].endTime >= 0) continue;
            keyframes[i].endTime = i + 1 < keyframes.size() ? keyframes[i + 1].timestamp : duration_;
        }
    }
    const double V = videoSize_.width;
    for (ZoomKeyframe& keyframe : keyframes) {
        if (!keyframe.zoomCurve.empty()) continue;
        const double r = keyframe.rect.width();
        if (!(r > 0 && r < V * 0.99)) continue;
        const double ramp = std::min(keyframe.transitionDuration, (keyframe.endTime - keyframe.timestamp) * 0.5);
        const double zoom = V / r;
        ZoomCurvePoint first;
        first.time = keyframe.timestamp + ramp;
        first.zoomLevel = zoom;
        ZoomCurvePoint second;
        second.time = keyframe.endTime - ramp;
        second.zoomLevel = zoom;
        keyframe.zoomCurve = {first, second};
        changed = true;
    }
    if (!changed) return;
    changeProject([&](EditProject& p) { p.keyframes = std::move(keyframes); });
    saveProject();
}

void EditorViewModel::addZoomCurvePoint(const Uuid& keyframeID, const ZoomCurvePoint& point) {
    ZoomKeyframe* keyframe = findKeyframe(project_.keyframes, keyframeID);
    if (!keyframe) return;
    changeProject([&](EditProject&) {
        keyframe->zoomCurve.push_back(point);
        sortCurve(keyframe->zoomCurve);
    });
    saveProject();
}

void EditorViewModel::updateZoomCurvePoint(const Uuid& keyframeID, const ZoomCurvePoint& point) {
    ZoomKeyframe* keyframe = findKeyframe(project_.keyframes, keyframeID);
    if (!keyframe) return;
    auto it = std::find_if(keyframe->zoomCurve.begin(), keyframe->zoomCurve.end(),
                           [&](const ZoomCurvePoint& p) { return p.id == point.id; });
    if (it == keyframe->zoomCurve.end()) return;
    changeProject([&](EditProject&) {
        *it = point;
        sortCurve(keyframe->zoomCurve);
    });
}

void EditorViewModel::deleteZoomCurvePoint(const Uuid& keyframeID, const Uuid& pointID) {
    ZoomKeyframe* keyframe = findKeyframe(project_.keyframes, keyframeID);
    if (!keyframe) return;
    changeProject([&](EditProject&) {
        std::erase_if(keyframe->zoomCurve, [&](const ZoomCurvePoint& p) { return p.id == pointID; });
    });
    saveProject();
}

void EditorViewModel::updateKeyframe(const ZoomKeyframe& keyframe) {
    auto& keyframes = project_.keyframes;
    auto found = std::find_if(keyframes.begin(), keyframes.end(),
                              [&](const ZoomKeyframe& k) { return k.id == keyframe.id; });
    if (found == keyframes.end()) return;
    const size_t index = size_t(found - keyframes.begin());
    ZoomKeyframe u = keyframe;
    const double s0 = u.timestamp;
    std::vector<ZoomKeyframe> sorted = keyframes;
    sortKeyframes(sorted);
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        if (it->timestamp < s0 && it->id != u.id) {
            u.timestamp = std::max(s0, it->endTime);
            break;
        }
    }
    for (const ZoomKeyframe& other : sorted) {
        if (other.timestamp > u.timestamp && other.id != u.id) {
            u.endTime = std::min(u.endTime, other.timestamp);
            break;
        }
    }
    std::erase_if(u.zoomCurve,
                  [&](const ZoomCurvePoint& p) { return !(u.timestamp <= p.time && p.time <= u.endTime); });
    changeProject([&](EditProject& p) {
        p.keyframes[index] = std::move(u);
        sortKeyframes(p.keyframes);
    });
    saveProject();
}

void EditorViewModel::deleteKeyframe(const Uuid& keyframeID) {
    const bool present = findKeyframe(project_.keyframes, keyframeID) != nullptr;
    if (present)
        changeProject([&](EditProject& p) {
            std::erase_if(p.keyframes, [&](const ZoomKeyframe& k) { return k.id == keyframeID; });
        });
    if (selectedKeyframeID_ == keyframeID) setSelectedKeyframeID(std::nullopt);
    saveProject();
}

void EditorViewModel::selectKeyframe(const std::optional<Uuid>& keyframeID) {
    setSelectedKeyframeID(keyframeID);
    if (!keyframeID) return;
    if (ZoomKeyframe* keyframe = findKeyframe(project_.keyframes, *keyframeID)) seek(keyframe->timestamp);
}

void EditorViewModel::clearKeyframes() {
    changeProject([](EditProject& p) { p.keyframes.clear(); });
    setSelectedKeyframeID(std::nullopt);
    saveProject();
}

// --- trim, cuts and saving ---

void EditorViewModel::setTrimIn(double seconds) {
    const double in = seconds >= 0 ? seconds : 0;  // not a number gives 0 too
    changeProject([&](EditProject& p) {
        p.trimState.inPoint = in;
        if (p.trimState.outPoint && *p.trimState.outPoint <= in) p.trimState.outPoint.reset();
    });
    saveProject();
}

void EditorViewModel::setTrimOut(double seconds) {
    const double out = seconds < duration_ ? seconds : duration_;
    if (!(out > project_.trimState.inPoint)) return;
    changeProject([&](EditProject& p) { p.trimState.outPoint = out; });
    saveProject();
}

void EditorViewModel::toggleCutMarking() {
    if (isMarkingCut_ && cutStartMarker_) {
        const double m = *cutStartMarker_;
        const double c = currentTime_;
        TimeRange cut;
        cut.start = std::min(m, c);
        cut.end = std::max(m, c);
        setMarking(false, std::nullopt);
        if (cut.end - cut.start > kShortestCut) {
            changeProject([&](EditProject& p) {
                p.trimState.cutSegments.push_back(cut);
                p.trimState.cutSegments = mergeCutSegments(p.trimState.cutSegments);
            });
            saveProject();
        }
        return;
    }
    setMarking(true, currentTime_);
}

void EditorViewModel::cancelCutMarking() { setMarking(false, std::nullopt); }

void EditorViewModel::removeCut(const Uuid& cutID) {
    const auto& cuts = project_.trimState.cutSegments;
    if (std::any_of(cuts.begin(), cuts.end(), [&](const TimeRange& r) { return r.id == cutID; }))
        changeProject([&](EditProject& p) {
            std::erase_if(p.trimState.cutSegments, [&](const TimeRange& r) { return r.id == cutID; });
        });
    saveProject();
}

void EditorViewModel::resetTrim() {
    changeProject([](EditProject& p) { p.trimState = TrimState{}; });
    setMarking(false, std::nullopt);
    saveProject();
}

double EditorViewModel::effectiveDuration() const {
    double total = 0;
    for (const TimeRange& range : keptRanges(project_.trimState, duration_)) total += range.end - range.start;
    return total;
}

std::vector<TimeRange> EditorViewModel::mergeCutSegments(const std::vector<TimeRange>& segments) {
    std::vector<TimeRange> sorted = segments;
    stableSortBy(sorted, [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    std::vector<TimeRange> result;
    for (const TimeRange& r : sorted) {
        if (!result.empty() && r.start <= result.back().end) {
            result.back().end = std::max(result.back().end, r.end);
        } else {
            result.push_back(r);
        }
    }
    return result;
}

void EditorViewModel::saveProject() {
    // The project file goes into the folder the editor was opened on; a folder that
    // is gone is not made again (the write fails and the older state stays).
    if (auto saved = project_.save(); !saved.ok())
        std::cerr << "Ostraval: could not save " << project_.filePath() << ": " << saved.error() << "\n";
    updateDefaultSettings();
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

// --- automatic zoom ---

void EditorViewModel::generateAutoZoom() {
    if (autoZoomViewModel_->isGenerating()) return;
    AutoZoomService::Input input;
    input.recordedScreenHeight = project_.videoHeight > 0 ? project_.videoHeight : videoSize_.height;
    input.events = project_.cursorEvents;
    input.videoSize = videoSize_;
    input.duration = duration_;
    input.outputSize = outputSize();
    input.aggressiveness = autoZoomSettings_.aggressiveness;
    autoZoomViewModel_->generate(std::move(input), [this](std::vector<ZoomKeyframe> keyframes) {
        changeProject([&](EditProject& p) { p.keyframes = std::move(keyframes); });
        setSelectedKeyframeID(std::nullopt);
        saveProject();
        emit autoZoomFinished();
    });
}
