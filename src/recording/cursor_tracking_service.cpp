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
    latestPosition_.reset();
    dropHeldBackMove();
    seenButtonCount_ = 0;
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
    // A recorded window that moves under a still pointer is reported like a move.
    PointerPoller::Followed followedOrigin;
    if (origin_) followedOrigin = [origin = origin_] { return origin->packed(); };
    pointerPoller_.start(
        [this](const PointerSample& sample) {
            QMetaObject::invokeMethod(
                this, [this, sample] { handlePointerSample(sample); }, Qt::QueuedConnection);
        },
        std::chrono::milliseconds(kPointerPollIntervalMs), {}, std::move(followedOrigin));

    startKeystrokeHelper();
}

void CursorTrackingService::stopTracking() { beginStopTracking()(); }

std::function<void()> CursorTrackingService::beginStopTracking() {
    // A held-back move whose turn has come while the timer waited is still taken.
    const double now = hostTimeSeconds();
    if (heldBackMove_ && lastMoveTime_ + kMoveThrottleSeconds <= now) recordHeldBackMove();
    dropHeldBackMove();
    // The pointer rests where it was read last until now, unless the area moved since.
    if (isTracking_ && areaOrigin() == latestOrigin_) recordRestEnd(now);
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
    const Point origin = areaOrigin();
    // The pointer's place in the area changes: a rest there ends.
    if (!samePosition(latestPosition_, sample.position) || latestOrigin_ != origin) recordRestEnd(sample.stillUntil);
    latestPosition_ = sample.position;
    latestOrigin_ = origin;
    // A window that moved under a still pointer moves the pointer within it.
    if (samePosition(lastMovePosition_, sample.position) && lastMoveOrigin_ == origin) {
        dropHeldBackMove();  // back where the last recorded move has it
        return;
    }
    handleMouseMoved(sample.hostTime, sample.position);
}

void CursorTrackingService::recordRestEnd(double stillUntil) {
    if (!latestPosition_ || heldBackMove_) return;  // no rest: the pointer is on its way
    // The place rested on is the last recorded move's, or nothing is recorded yet.
    const bool recorded = samePosition(lastMovePosition_, *latestPosition_) && lastMoveOrigin_ == latestOrigin_;
    if (lastMovePosition_ && !recorded) return;
    if (stillUntil - lastMoveTime_ < kMoveThrottleSeconds - 1e-9) return;  // just recorded there
    const std::size_t before = events_.size();
    recordEvent(CursorEventType::move, stillUntil, *latestPosition_, latestOrigin_);
    if (events_.size() == before) return;  // outside the area, or before the first frame
    // It takes its turn of the throttle: the move after it comes 16 ms later at the soonest.
    lastMoveTime_ = stillUntil;
    lastMovePosition_ = latestPosition_;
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
    seenButtons_[seenButtonCount_++ % seenButtons_.size()] =
        SeenButton{event.serverTime, event.hostTime, event.isPress};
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

void CursorTrackingService::leaveOutInputFromPress(unsigned long pressServerTime) {
    const std::optional<double> start = startDate();
    if (!start) return;
    // The press itself, as the monitor saw it: the server gives the raw event and the
    // one the application got the same time (32-bit milliseconds). A time that no
    // press seen has (a synthetic click, or a press not come through yet, which is
    // then never recorded) leaves everything as it is.
    std::optional<double> cut;
    const std::size_t first = seenButtonCount_ > seenButtons_.size() ? seenButtonCount_ - seenButtons_.size() : 0;
    for (std::size_t i = first; i < seenButtonCount_ && !cut; ++i) {
        const SeenButton& seen = seenButtons_[i % seenButtons_.size()];
        if (seen.isPress &&
            static_cast<std::uint32_t>(seen.serverTime) == static_cast<std::uint32_t>(pressServerTime)) {
            cut = seen.hostTime;
        }
    }
    if (!cut) return;
    const double cutTimestamp = *cut - *start;
    std::erase_if(events_, [cutTimestamp](const CursorEvent& event) { return event.timestamp >= cutTimestamp; });
}

Point CursorTrackingService::areaOrigin() const {
    if (!origin_) return captureFrame_.origin;
    const CaptureOrigin::Point now = origin_->load();
    return Point{static_cast<double>(now.x), static_cast<double>(now.y)};
}

void CursorTrackingService::recordEvent(CursorEventType type, double hostTime, PointerPosition position) {
    recordEvent(type, hostTime, position, areaOrigin());
}

void CursorTrackingService::recordEvent(CursorEventType type, double hostTime, PointerPosition position, Point origin) {
    const std::optional<double> start = startDate();
    if (!start) return;
    const double x = position.x - origin.x;
    const double y = position.y - origin.y;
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
    if (type == CursorEventType::move) lastMoveOrigin_ = origin;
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
    const Point origin = areaOrigin();
    event.x = position.x - origin.x;
    event.y = position.y - origin.y;
    event.eventType = CursorEventType::keyDown;
    event.cursorImageId = currentCursorImageId();
    event.keyCharacter = std::move(key->text);
    event.keyModifiers = key->modifiers;
    appendEvent(std::move(event));
}
