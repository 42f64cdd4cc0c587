// What the recording controller offers and how it prepares a capture: the window
// filter, thumbnail sizes and grabs, the microphone track's settings derived from
// the warm-up, and the application's own windows that a display capture hides.
// Free functions over plain values, so each can be tested alone; the X calls open
// a connection of their own and may run on any thread.
#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/pulse_record_stream.h"
#include "platform/x11_capture/x_capture_sources.h"
#include "platform/x11_capture/x_window_redraw_watch.h"
#include "recording/screen_capture_service.h"
#include "support/result.h"

class AudioCaptureService;

enum class CaptureMode { display, window };

// The stored strings: "Display", "Window".
const char* captureModeString(CaptureMode mode);
// Every case, in the order the source picker shows them.
const std::vector<CaptureMode>& allCaptureModes();

// Window types never offered for recording (panels, desktop, pop-ups).
const std::vector<std::string>& excludedWindowTypes();

// Whether a listed window is offered: on screen, wider and higher than 100 px,
// owned by an application with a name, of no excluded type, and titled or at
// least 200 px high.
bool isRecordableWindow(const XWindowInfo& window);
std::vector<XWindowInfo> recordableWindows(const std::vector<XWindowInfo>& windows);

// A thumbnail is 640 wide and int(640 · h / w) high; empty for an empty source.
QSize thumbnailSize(int sourceWidth, int sourceHeight);

// One picture of a display area (with the pointer drawn in) or of a window
// (without it), scaled to thumbnailSize. Blocking: X round trips. A window is
// grabbed from its own off-screen pixmap, as a recording grabs it, so parts that
// other windows cover show too; when some were hidden, the grab first gives the
// window's client the time `redrawTiming` allows to draw them.
Result<QImage, std::string> grabDisplayThumbnail(const std::string& displayName, const XMonitor& monitor);
Result<QImage, std::string> grabWindowThumbnail(const std::string& displayName, const XWindowInfo& window,
                                                const XWindowRedrawWatch::Timing& redrawTiming = {});
// The thumbnails of many windows, each made as grabWindowThumbnail makes it, with
// the covered windows' waits overlapping: one watch follows all their clients'
// drawing. The fully visible windows' grabs are handed to `run` at once, a covered
// window's as soon as its own wait has ended; each grab gives its thumbnail or
// error, by index in `windows`, to `grabbed` on the thread `run` runs it on.
// Blocking until every wait has ended and every grab has been handed to `run`
// (not until the grabs have run): at most the watch's limit after the covered
// windows are redirected.
void grabWindowThumbnails(const std::string& displayName, const std::vector<XWindowInfo>& windows,
                          const std::function<void(std::function<void()>)>& run,
                          const std::function<void(size_t, Result<QImage, std::string>)>& grabbed,
                          const XWindowRedrawWatch::Timing& redrawTiming = {});

// The screen file's microphone track and the format hint for it, from the
// audio switch and the warm-up: no track without a ready warm-up; the settings
// the warm-up recommends, else its own format passed through.
struct AudioConfiguration {
    AudioTrackSettings settings;
    std::optional<AudioBufferFormat> formatHint;

    bool hasTrack() const { return settings.kind != AudioTrackSettings::Kind::none; }
};
AudioConfiguration audioConfiguration(bool isAudioEnabled, const AudioCaptureService* warmUp);

// X cannot leave windows out of a grab, so a display capture first iconifies
// this process's own top-level windows (by _NET_WM_PID); returns those it
// iconified, which restoreWindows maps again when the start fails.
std::vector<unsigned long> minimiseOwnWindows(const std::string& displayName);
void restoreWindows(const std::string& displayName, const std::vector<unsigned long>& windows);
