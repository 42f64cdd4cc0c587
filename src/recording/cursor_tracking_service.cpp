#include "recording/cursor_tracking_service.h"

#include "model/recording_journal.h"
#include "platform/host_clock.h"
#include "recording/input_monitoring_service.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

QByteArray encodePng(const CursorImage& image) {
    const QImage view(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height, image.width * 4,
                      QImage::Format_ARGB32_Premultiplied);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!view.save(&buffer, "PNG")) return {};
    return png;
}

bool samePosition(const std::optional<PointerPosition>& a, const PointerPosition& b) {
    return a && a->x == b.x && a->y == b.y;
}

}  // namespace

CursorTrackingService::CursorTrackingService(Rect captureFrame, InputMonitoringService* monitoring, QObject* parent)
    : QObject(parent), captureFrame_(captureFrame),
      monitoring_(monitoring ? monitoring : &InputMonitoringService::shared()), helperPath_(helperExecutablePath()) {
    heldBackMoveTimer_.setSingleShot(true);
    heldBackMoveTimer_.setTimerType(Qt::PreciseTimer);
    connect(&heldBackMoveTimer_, &QTimer::timeout, this, &CursorTrackingService::recordHeldBackMove);
}

CursorTrackingService::~CursorTrackingService() { stopTracking(); }

std::optional<double> CursorTrackingService::startDate() const {
    const double start = startDate_.load();
    if (start < 0) return std::nullopt;
    return start;
}

void CursorTrackingService::prepareTracking() {
    preparedArrow_ = pointer_.themeArrowCursor();
    isArrowPrepared_ = true;
    // Monitors that cannot be opened are retried by the start, then absent.
    buttonMonitor_.open();
    pointerPoller_.open();
}

void CursorTrackingService::startTracking() {
    events_.clear();
    cursorImageInfos_.clear();
    cursorImageDatas_.clear();
    imageDedup_.clear();
    lastCursorSerial_ = 0;
    lastImageId_ = 0;
    lastMoveTime_ = -1e300;
    lastMovePosition_.reset();
    dropHeldBackMove();
    hasPermissionWait_ = false;
    isTracking_ = true;
    isStopped_ = false;

    // The theme's arrow is always image 0.
    std::optional<CursorImage> arrow =
        isArrowPrepared_ ? std::exchange(preparedArrow_, std::nullopt) : pointer_.themeArrowCursor();
    isArrowPrepared_ = false;
    if (arrow) registerCursorImage(*arrow);

    // A monitor that cannot be installed is simply absent.
    buttonMonitor_.start([this](const RawButtonEvent& event) {
        QMetaObject::invokeMethod(
            this, [this, event] { handleRawButton(event); }, Qt::QueuedConnection);
    });
    pointerPoller_.start(
        [this](const PointerSample& sample) {
            QMetaObject::invokeMethod(
                this, [this, sample] { handlePointerSample(sample); }, Qt::QueuedConnection);
        },
        std::chrono::milliseconds(kPointerPollIntervalMs));

    startKeystrokeHelper();
}

void CursorTrackingService::stopTracking() { beginStopTracking()(); }

std::function<void()> CursorTrackingService::beginStopTracking() {
    // A held-back move whose turn has come while the timer waited is still taken.
    if (heldBackMove_ && lastMoveTime_ + kMoveThrottleSeconds <= hostTimeSeconds()) recordHeldBackMove();
    dropHeldBackMove();
    isTracking_ = false;
    isStopped_ = true;
    latestPosition_.reset();
    disconnect(permissionConnection_);
    permissionConnection_ = {};
    std::shared_ptr<ChildProcess> helper;
    if (helper_) {
        helper_->reader.reset();  // no line of it is read any more
        helper = std::make_shared<ChildProcess>(std::move(helper_->process));
        helper_.reset();
    }
    return [this, helper] {
        buttonMonitor_.stop();
        pointerPoller_.stop();
        if (helper) helper->terminate();
    };
}

void CursorTrackingService::handlePointerSample(const PointerSample& sample) {
    if (!isTracking_) return;  // queued before the poll stopped
    if (sample.cursor) {
        lastCursorSerial_ = sample.cursorSerial;
        noteCursorImage(*sample.cursor);
    }
    latestPosition_ = sample.position;
    if (samePosition(lastMovePosition_, sample.position)) {
        dropHeldBackMove();  // back where the last recorded move has it
        return;
    }
    handleMouseMoved(sample.hostTime, sample.position);
}

void CursorTrackingService::handleMouseMoved(double hostTime, PointerPosition position) {
    // A reading from before the first frame is not recorded, and it does not hold
    // back the first move after it.
    const std::optional<double> start = startDate();
    if (!start || hostTime < *start) return;
    // A nanosecond of slack, so that a move exactly 16 ms later is not lost to rounding.
    if (hostTime - lastMoveTime_ < kMoveThrottleSeconds - 1e-9) {
        heldBackMove_ = position;
        if (!heldBackMoveTimer_.isActive()) {
            // Timed from the reading, which is handled a little after it was taken,
            // so that the timer never fires before the turn has come.
            const double wait = lastMoveTime_ + kMoveThrottleSeconds - hostTime;
            heldBackMoveTimer_.start(static_cast<int>(std::ceil(std::max(wait, 0.0) * 1000)));
        }
        return;
    }
    dropHeldBackMove();
    lastMoveTime_ = hostTime;  // also when the sample is then dropped
    const std::size_t before = events_.size();
    recordEvent(CursorEventType::move, hostTime, position);
    if (events_.size() > before) lastMovePosition_ = position;
}

void CursorTrackingService::recordHeldBackMove() {
    if (!heldBackMove_) return;
    // The pointer has stayed there since: no later reading replaced it.
    handleMouseMoved(lastMoveTime_ + kMoveThrottleSeconds, *heldBackMove_);
}

void CursorTrackingService::dropHeldBackMove() {
    heldBackMove_.reset();
    heldBackMoveTimer_.stop();
}

void CursorTrackingService::handleRawButton(const RawButtonEvent& event) {
    if (!isTracking_) return;  // queued before the monitor stopped
    const PointerPosition position{event.x, event.y};
    if (event.button == 1) {
        handleMouseEvent(event.isPress ? CursorEventType::leftMouseDown : CursorEventType::leftMouseUp, event.hostTime,
                         position);
    } else if (event.button == 3 && event.isPress) {
        handleMouseEvent(CursorEventType::rightClick, event.hostTime, position);
    } else if (event.button >= 4 && event.button <= 7 && event.isPress) {
        handleMouseEvent(CursorEventType::scroll, event.hostTime, position);
    }
    // Right releases, the middle button and other buttons record nothing.
}

void CursorTrackingService::handleMouseEvent(CursorEventType type, double hostTime, PointerPosition position) {
    recordEvent(type, hostTime, position);
}

void CursorTrackingService::recordEvent(CursorEventType type, double hostTime, PointerPosition position) {
    const std::optional<double> start = startDate();
    if (!start) return;
    const double x = position.x - captureFrame_.origin.x;
    const double y = position.y - captureFrame_.origin.y;
    if (x < 0 || x > captureFrame_.width() || y < 0 || y > captureFrame_.height()) return;
    const double timestamp = hostTime - *start;
    if (timestamp < 0) return;  // read before the first frame, handled after it
    CursorEvent event;
    event.timestamp = timestamp;
    event.x = x;
    event.y = y;
    event.eventType = type;
    event.cursorImageId = currentCursorImageId();
    appendEvent(std::move(event));
}

void CursorTrackingService::appendEvent(CursorEvent event) {
    if (journal_) journal_->appendEvent(event);
    events_.push_back(std::move(event));
}

int CursorTrackingService::currentCursorImageId() {
    if (pointerPoller_.isRunning()) return lastImageId_;  // the poll reports every change
    const std::optional<CursorImage> image = pointer_.currentCursorUnlessSerial(lastCursorSerial_);
    if (!image) return lastImageId_;
    if (lastCursorSerial_ != 0 && image->serial == lastCursorSerial_) return lastImageId_;
    if (image->width <= 0 || image->height <= 0) return lastImageId_;
    lastCursorSerial_ = image->serial;
    return noteCursorImage(*image);
}

int CursorTrackingService::noteCursorImage(const CursorImage& image) {
    if (image.width <= 0 || image.height <= 0) return lastImageId_;
    const auto known = imageDedup_.find(CursorPixels{image.width, image.height, image.pixels});
    if (known != imageDedup_.end()) {
        lastImageId_ = known->second;
        return lastImageId_;
    }
    const int id = registerCursorImage(image);
    if (id >= 0) lastImageId_ = id;
    return lastImageId_;
}

int CursorTrackingService::registerCursorImage(const CursorImage& image) {
    QByteArray png = encodePng(image);
    if (png.isEmpty()) return -1;
    const int id = static_cast<int>(cursorImageDatas_.size());
    cursorImageDatas_.push_back(std::move(png));
    cursorImageInfos_.push_back(CursorImageInfo{static_cast<double>(image.hotspotX),
                                                static_cast<double>(image.hotspotY), static_cast<double>(image.width),
                                                static_cast<double>(image.height)});
    imageDedup_.emplace(CursorPixels{image.width, image.height, image.pixels}, id);
    if (journal_) {
        const QByteArray& data = cursorImageDatas_.back();
        journal_->appendCursorImage(id, cursorImageInfos_.back(),
                                    std::string_view(data.constData(), static_cast<size_t>(data.size())));
    }
    return id;
}

// --- the keystroke helper link ---

void CursorTrackingService::startKeystrokeHelper() {
    if (!helperPath_) return;  // no helper: the recording simply has no key events
    if (helper_ && helper_->process.isRunning()) return;
    monitoring_->stop();  // at most one helper runs at a time
    auto spawned = spawnKeystrokeHelper(*helperPath_, [this](std::string_view line) { handleHelperOutput(line); });
    if (spawned) {
        helper_ = std::move(spawned.value());
        return;
    }
    if (!hasPermissionWait_) waitForInputMonitoringPermission();
}

void CursorTrackingService::waitForInputMonitoringPermission() {
    hasPermissionWait_ = true;
    // isGrantedChanged fires on changes only, so the value current now is skipped.
    permissionConnection_ = connect(
        monitoring_, &InputMonitoringService::isGrantedChanged, this,
        [this](bool granted) {
            if (!granted) return;
            disconnect(permissionConnection_);
            permissionConnection_ = {};
            startKeystrokeHelper();
        },
        Qt::QueuedConnection);
}

void CursorTrackingService::stopKeystrokeHelper() {
    if (!helper_) return;
    helper_->reader.reset();
    helper_->process.terminate();
    helper_.reset();
}

void CursorTrackingService::handleHelperOutput(std::string_view line) {
    if (isHelperReadyLine(line)) {
        monitoring_->setGranted(true);
        return;
    }
    handleKeystrokeLine(line);
}

void CursorTrackingService::handleKeystrokeLine(std::string_view line) {
    if (isStopped_) return;  // queued before the helper stopped
    std::optional<KeystrokeLine> key = parseKeystrokeLine(line);
    if (!key) return;
    const std::optional<double> start = startDate();
    if (!start) return;
    // The key's time is when its line is handled, not the helper's "t".
    const double timestamp = hostTimeSeconds() - *start;
    if (timestamp < 0) return;
    // No bounds check: a key pressed while the pointer is outside keeps its coordinates.
    const PointerPosition position = pointerPoller_.isRunning() && latestPosition_
                                         ? *latestPosition_
                                         : pointer_.position().value_or(PointerPosition{});
    CursorEvent event;
    event.timestamp = timestamp;
    event.x = position.x - captureFrame_.origin.x;
    event.y = position.y - captureFrame_.origin.y;
    event.eventType = CursorEventType::keyDown;
    event.cursorImageId = currentCursorImageId();
    event.keyCharacter = std::move(key->text);
    event.keyModifiers = key->modifiers;
    appendEvent(std::move(event));
}
