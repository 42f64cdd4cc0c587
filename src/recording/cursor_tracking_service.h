// CursorTrackingService: records, during one recording, where the pointer was and
// what the user did with it (moves, left presses and releases, right clicks,
// scrolls, key presses from the keystroke helper) as CursorEvents, with every
// distinct cursor image seen. The recording controller owns one per recording.
//
// Positions: `captureFrame` is the captured area in X root-window pixels (origin
// at the top-left corner of the X screen, y downwards); recorded points are
// measured from the area's top-left corner. Times: seconds on the host clock
// (hostTimeSeconds, monotonic), measured from `startDate`, so a change of the wall
// clock during a recording cannot shift events against the video.
//
// Threads: everything runs on the main thread; the pointer is polled and the raw
// button events are read on threads of their own and handed over with queued
// calls, so that during a recording the main thread never waits on the X server
// (the cursor shown is the one the poll saw last). Only the
// construction and prepareTracking may run on another thread (one at a time,
// before the tracker is moved to the main thread and used there): they do the
// waiting on the X server and the cursor theme, so that startTracking is quick.
#pragma once

#include "model/cursor_event.h"
#include "model/geometry.h"
#include "platform/x11_input/pointer_poller.h"
#include "platform/x11_input/raw_pointer_monitor.h"
#include "platform/x11_input/x11_pointer.h"
#include "recording/capture_origin.h"
#include "recording/keystroke_helper_process.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <array>
#include <atomic>
#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class InputMonitoringService;
class RecordingJournal;

class CursorTrackingService : public QObject {
    Q_OBJECT
public:
    static constexpr double kMoveThrottleSeconds = 0.016;
    static constexpr int kPointerPollIntervalMs = 8;  // polled twice per throttle interval

    // `monitoring`: the probe whose helper is stopped before this tracker starts its
    // own and whose isGranted is set from the ready line; the shared one when null.
    explicit CursorTrackingService(Rect captureFrame, InputMonitoringService* monitoring = nullptr,
                                   QObject* parent = nullptr);
    ~CursorTrackingService() override;

    // Loads the theme's arrow and connects the button monitor to the X server
    // ahead of startTracking, which then only uses them. Optional.
    void prepareTracking();
    // Resets the lists, registers the arrow as image 0, starts listening to the
    // pointer and the buttons, and starts the keystroke helper.
    void startTracking();
    // Stops listening, cancels the permission wait and ends the helper. The
    // recorded lists stay.
    void stopTracking();
    // The same stop in two parts. This one returns at once, and no event is recorded
    // after it; the part it returns may wait (the monitors' threads joined, their X
    // connections closed, the keystroke helper's exit waited for) and may run on
    // another thread, but before this service starts again or goes.
    std::function<void()> beginStopTracking();
    bool isTracking() const { return isTracking_; }

    // The host time (hostTimeSeconds) of the recording's first screen frame; no
    // sample is recorded before it is set. May be called from any thread.
    void setStartDate(double hostTime) { startDate_.store(hostTime); }
    std::optional<double> startDate() const;

    // Where every recorded event and every new cursor image also goes as it is
    // recorded, so that a recording cut off by a kill keeps them; none by
    // default. Set before startTracking.
    void setJournal(std::shared_ptr<RecordingJournal> journal) { journal_ = std::move(journal); }

    // Where the captured area stands from now on: the screen capture's reading of a
    // recorded window's place, so that input is measured from where the window is
    // when it happens, also after it moved. Without it the area stays where
    // `captureFrame` put it. Set before startTracking.
    void followCaptureOrigin(std::shared_ptr<const CaptureOrigin> origin) { origin_ = std::move(origin); }

    // Leaves out of the recording what the user did from the pointer press with the
    // X server time `pressServerTime` (milliseconds) on: the press that gave the
    // command to stop, its release and what followed. Called as the stop begins,
    // after beginStopTracking. A time no press seen has changes nothing.
    void leaveOutInputFromPress(unsigned long pressServerTime);

    const Rect& captureFrame() const { return captureFrame_; }
    const std::vector<CursorEvent>& events() const { return events_; }
    // Hotspot and size of each distinct cursor image; index = cursor image number.
    const std::vector<CursorImageInfo>& cursorImageInfos() const { return cursorImageInfos_; }
    // PNG data of each distinct cursor image, same index (the cursor_<n>.png files).
    const std::vector<QByteArray>& cursorImageDatas() const { return cursorImageDatas_; }

    // The keystroke helper link.
    void startKeystrokeHelper();
    void stopKeystrokeHelper();
    void handleHelperOutput(std::string_view line);
    void handleKeystrokeLine(std::string_view line);
    void waitForInputMonitoringPermission();
    int helperPID() const { return helper_ ? helper_->process.pid() : 0; }
    bool isWaitingForPermission() const { return static_cast<bool>(permissionConnection_); }
    // Where the helper is looked for (helperExecutablePath by default); tests replace it.
    void setHelperPath(std::optional<std::string> path) { helperPath_ = std::move(path); }

    // One pointer sample of the given kind at `position` (root-window pixels) and
    // `hostTime`: moves pass the 16 ms throttle first. A move that comes too soon
    // is held back, and when no later move has been kept by the end of the 16 ms
    // it is recorded then, at that time, so that where the pointer comes to rest is
    // never lost; only the latest such move is kept. Moves read before the start
    // date take no turn of the throttle.
    //
    // Where a rest ends the resting place is recorded once more, as a move at the
    // time of the last reading that still showed it: when the pointer moves again
    // (or a followed window moves under it), and at the stop. So the track shows
    // how long the pointer stood still, and a pointer that rests from before the
    // first frame is recorded where it rests. This move takes its turn of the
    // throttle like any other, and is left out within 16 ms of the last turn.
    void handleMouseMoved(double hostTime, PointerPosition position);
    void handleMouseEvent(CursorEventType type, double hostTime, PointerPosition position);
    // The number of the cursor image shown now (registering a new image on first
    // sight): while tracking, the cursor the pointer poll saw last.
    int currentCursorImageId();

private:
    struct CursorPixels {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels;
        auto operator<=>(const CursorPixels&) const = default;
    };

    void handlePointerSample(const PointerSample& sample);
    // Records where the pointer rested until `stillUntil` (host time) when that
    // place is not on the track yet from within the last 16 ms.
    void recordRestEnd(double stillUntil);
    void recordHeldBackMove();
    void dropHeldBackMove();
    int noteCursorImage(const CursorImage& image);
    void handleRawButton(const RawButtonEvent& event);
    void recordEvent(CursorEventType type, double hostTime, PointerPosition position);
    // The same, measured from the area's origin `origin` (root-window pixels).
    void recordEvent(CursorEventType type, double hostTime, PointerPosition position, Point origin);
    // The captured area's top-left corner in root-window pixels now.
    Point areaOrigin() const;
    void appendEvent(CursorEvent event);
    int registerCursorImage(const CursorImage& image);

    const Rect captureFrame_;
    std::shared_ptr<const CaptureOrigin> origin_;  // none: captureFrame_'s origin
    InputMonitoringService* monitoring_;
    std::atomic<double> startDate_{-1};  // negative: not set
    bool isTracking_ = false;
    bool isStopped_ = false;  // since beginStopTracking: key lines still on their way are dropped

    std::shared_ptr<RecordingJournal> journal_;
    std::vector<CursorEvent> events_;
    std::vector<CursorImageInfo> cursorImageInfos_;
    std::vector<QByteArray> cursorImageDatas_;
    std::map<CursorPixels, int> imageDedup_;
    unsigned long lastCursorSerial_ = 0;  // fast path: the server's number of the last cursor
    int lastImageId_ = 0;

    double lastMoveTime_ = -1e300;
    std::optional<PointerPosition> lastMovePosition_;  // of the last recorded move
    std::optional<PointerPosition> latestPosition_;    // the poll's last reading
    Point latestOrigin_;                               // the area's origin when it was handled
    // The latest move the throttle held back, recorded by the timer at the end of
    // its 16 ms unless a later move is kept first.
    std::optional<PointerPosition> heldBackMove_;
    QTimer heldBackMoveTimer_{this};
    Point lastMoveOrigin_;  // the area's origin for the last recorded move
    // The last button events the monitor reported: their X server and host times,
    // to find a press again by the server's time.
    struct SeenButton {
        unsigned long serverTime = 0;
        double hostTime = 0;
        bool isPress = false;
    };
    std::array<SeenButton, 8> seenButtons_{};
    std::size_t seenButtonCount_ = 0;

    X11Pointer pointer_;
    RawPointerMonitor buttonMonitor_;
    // Loaded by prepareTracking (none when the theme has no arrow), used by the next start.
    bool isArrowPrepared_ = false;
    std::optional<CursorImage> preparedArrow_;
    PointerPoller pointerPoller_;

    std::optional<std::string> helperPath_;
    std::optional<KeystrokeHelperProcess> helper_;
    QMetaObject::Connection permissionConnection_;
    bool hasPermissionWait_ = false;  // set up at most once per tracking
};
