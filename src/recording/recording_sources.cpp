/*
 * Free functions that prepare a recording: they filter X windows down to recordable ones, size and
 * grab thumbnails of displays and windows, derive the microphone track's settings from a warm-up,
 * and iconify and later restore this process's own windows. Every thumbnail passes through
 * grabScaled, which turns one grab into a scaled QImage that owns its pixels. Window grabs are
 * ordered by a redraw watch, so a partly hidden window is grabbed only after its wait ends, while
 * visible ones are grabbed at once. Each function that talks to X opens its own display
 * connection.
 */
#include "recording/recording_sources.h"

#include <QPainter>
// Xlib's macros (Bool, Status, …) must follow the Qt headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/x11/x_display.h"
#include "platform/x11_capture/x_screen_grabber.h"
#include "platform/x11_input/x11_pointer.h"
#include "recording/audio_capture_service.h"
#include "recording/recording_log.h"

const char* captureModeString(CaptureMode mode) {
    switch (mode) {
    case CaptureMode::display: return "Display";
    case CaptureMode::window: return "Window";
    }
    // Reached only for a value outside the enum's two cases.
    return "Display";
}

const std::vector<CaptureMode>& allCaptureModes() {
    // A function-local static, built once on the first call.
    static const std::vector<CaptureMode> modes{CaptureMode::display, CaptureMode::window};
    return modes;
}

const std::vector<std::string>& excludedWindowTypes() {
    static const std::vector<std::string> types{
        "_NET_WM_WINDOW_TYPE_DOCK",   "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
        "_NET_WM_WINDOW_TYPE_SPLASH", "_NET_WM_WINDOW_TYPE_MENU",    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    };
    return types;
}

bool isRecordableWindow(const XWindowInfo& window) {
    if (!window.isOnScreen) return false;
    // Both sides must exceed 100: a 100×300 window is dropped, while a 101×101 one passes this
    // check.
    if (window.width <= 100 || window.height <= 100) return false;
    if (window.applicationName.empty()) return false;
    const auto& excluded = excludedWindowTypes();
    for (const std::string& type : window.windowTypes) {
        if (std::find(excluded.begin(), excluded.end(), type) != excluded.end()) return false;
    }
    // An untitled window must be at least 200 high. For example, an untitled 300×150 window is
    // dropped, but the same window with a title is kept.
    return !window.title.empty() || window.height >= 200;
}

std::vector<XWindowInfo> recordableWindows(const std::vector<XWindowInfo>& windows) {
    std::vector<XWindowInfo> kept;
    std::copy_if(windows.begin(), windows.end(), std::back_inserter(kept), isRecordableWindow);
    return kept;
}

QSize thumbnailSize(int sourceWidth, int sourceHeight) {
    if (sourceWidth <= 0 || sourceHeight <= 0) return {};
    constexpr int kWidth = 640;
    // The height follows the source's aspect ratio and is truncated. For example, 1920×1080 gives
    // 640×360, and 1000×333 gives 640×213 (640 · 0.333 = 213.12).
    return {kWidth, static_cast<int>(kWidth * (static_cast<double>(sourceHeight) / sourceWidth))};
}

namespace {

// The grabber is taken by value, so it and its buffer pool are destroyed when this returns.
Result<QImage, std::string> grabScaled(Result<std::unique_ptr<XScreenGrabber>, std::string> grabber, QSize size) {
    if (!grabber) return fail(grabber.error());
    auto grabbed = grabber.value()->grab();
    if (!grabbed) return fail(grabbed.error());
    // A grab that succeeds but yields no image is reported as a window that is not viewable.
    if (!grabbed.value()) return fail(std::string("The window is not viewable."));
    const CapturedImage& image = *grabbed.value();
    // The grab buffer goes back to its pool (and the pool away with the grabber) when
    // this returns: the thumbnail must own its pixels.
    const QImage view(image.data, image.width, image.height, image.bytesPerRow, QImage::Format_RGB32);
    // This is checked after the grab has run, so an empty size from thumbnailSize still costs one
    // grab.
    if (size.isEmpty()) return fail(std::string("The source has no area."));
    QImage thumbnail = view.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // At the view's own size, scaled() hands back the view itself.
    if (thumbnail.constBits() == view.constBits()) thumbnail = view.copy();
    return thumbnail;
}

}  // namespace

Result<QImage, std::string> grabDisplayThumbnail(const std::string& displayName, const XMonitor& monitor) {
    auto thumbnail =
        grabScaled(XScreenGrabber::forArea(displayName, monitor.x, monitor.y, monitor.width, monitor.height, 1),
                   thumbnailSize(monitor.width, monitor.height));
    // A failed grab is returned as it is, with no pointer drawn.
    if (!thumbnail) return thumbnail;
    // The pointer, drawn at its place and at the thumbnail's scale.
    X11Pointer pointer(displayName);
    const std::optional<PointerPosition> at = pointer.position();
    const std::optional<CursorImage> cursor = pointer.currentCursor();
    // The pointer is drawn only when its position and cursor are both known and the cursor's
    // buffer holds at least width×height pixels. Otherwise the thumbnail goes out without a
    // pointer.
    if (at && cursor && cursor->width > 0 && cursor->height > 0 &&
        cursor->pixels.size() >= static_cast<size_t>(cursor->width) * static_cast<size_t>(cursor->height)) {
        QImage& picture = thumbnail.value();
        // Display coordinates map to thumbnail pixels. For example, on a 1920-wide monitor at x 0,
        // the scale is 1/3, and a pointer at x 1000 with hotspot 4 lands at (1000 − 0 − 4) / 3 =
        // 332.
        const double scale = static_cast<double>(picture.width()) / monitor.width;
        // Wraps the cursor's pixels without copying; `cursor` outlives the painter that reads
        // them.
        const QImage cursorImage(reinterpret_cast<const uchar*>(cursor->pixels.data()), cursor->width, cursor->height,
                                 cursor->width * 4, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF target((at->x - monitor.x - cursor->hotspotX) * scale,
                            (at->y - monitor.y - cursor->hotspotY) * scale, cursor->width * scale,
                            cursor->height * scale);
        painter.drawImage(target, cursorImage);
    }
    return thumbnail;
}

Result<QImage, std::string> grabWindowThumbnail(const std::string& displayName, const XWindowInfo& window,
                                                const XWindowRedrawWatch::Timing& redrawTiming) {
    // The inline `run` makes the grab happen during the batch call, so the result is read after
    // that call returns.
    std::optional<Result<QImage, std::string>> thumbnail;
    grabWindowThumbnails(
        displayName, {window}, [](const std::function<void()>& grab) { grab(); },
        [&thumbnail](size_t, Result<QImage, std::string> grabbed) { thumbnail = std::move(grabbed); }, redrawTiming);
    return std::move(*thumbnail);
}

void grabWindowThumbnails(const std::string& displayName, const std::vector<XWindowInfo>& windows,
                          const std::function<void(std::function<void()>)>& run,
                          const std::function<void(size_t, Result<QImage, std::string>)>& grabbed,
                          const XWindowRedrawWatch::Timing& redrawTiming) {
    using Grabber = Result<std::unique_ptr<XScreenGrabber>, std::string>;
    // A grabber moves into the grab that `run` takes (a copyable function).
    const auto grabLater = [&](size_t index, std::shared_ptr<Grabber> grabber) {
        // The size is computed here, while `windows` is still in scope. The task itself captures
        // only values and the shared grabber, because `run` may start it after this function has
        // returned.
        run([grabbed, index, grabber = std::move(grabber),
             size = thumbnailSize(windows[index].width, windows[index].height)] {
            grabbed(index, grabScaled(std::move(*grabber), size));
        });
    };
    // Watched from before the redirections, so the clients' answers to them are seen.
    std::vector<unsigned long> windowIDs;
    for (const XWindowInfo& window : windows) windowIDs.push_back(window.windowID);
    // The watch starts before any window grabber exists, because creating a grabber redirects its
    // window.
    auto watch = XWindowRedrawWatch::start(displayName, windowIDs);
    // If the watch fails, no window counts as covered, so every window is grabbed at once as if
    // fully visible.
    if (!watch && !windows.empty()) {
        logRecordingWarning("Could not wait for the windows' own pictures: ", watch.error());
    }
    std::vector<size_t> covered;
    for (size_t i = 0; i < windows.size(); ++i) {
        // The watch is indexed by position in `windows`, the order in which windowIDs were pushed.
        if (watch && watch.value()->isPartlyHidden(i)) {
            covered.push_back(i);
        } else {
            // A visible window's grabber is created inside its task, on whichever thread runs it.
            run([grabbed, i, displayName, window = windows[i]] {
                grabbed(i, grabScaled(
                               XScreenGrabber::forWindow(displayName, window.windowID, window.width, window.height, 1),
                               thumbnailSize(window.width, window.height)));
            });
        }
    }
    if (covered.empty()) return;
    // Each covered window's wait starts as its redirection is done; they all
    // wait together, and each is grabbed as soon as its own wait ends.
    std::vector<std::shared_ptr<Grabber>> grabbers(windows.size());
    // Covered windows' grabbers are created here, on the calling thread, so each redirection is
    // done before its wait begins; `grabbers` is indexed like `windows`.
    for (size_t i : covered) {
        const XWindowInfo& window = windows[i];
        grabbers[i] = std::make_shared<Grabber>(
            XScreenGrabber::forWindow(displayName, window.windowID, window.width, window.height, 1));
        // A grabber that failed to open skips the wait and goes straight to `run`, which reports
        // its error.
        if (*grabbers[i]) watch.value()->beginWaiting(i, redrawTiming);
        else grabLater(i, std::move(grabbers[i]));  // gives its error
    }
    // Blocks here. Each callback moves that window's grabber into its grab, whether the redraw was
    // seen or the wait ran out, since the bool is ignored.
    watch.value()->waitUntilRedrawn([&](size_t index, bool) { grabLater(index, std::move(grabbers[index])); });
}

AudioConfiguration audioConfiguration(bool isAudioEnabled, const AudioCaptureService* warmUp) {
    // Returns a default configuration unless audio is switched on and the warm-up exists and is
    // ready.
    if (!isAudioEnabled || !warmUp || warmUp->state() != AudioCaptureService::State::ready) return {};
    AudioConfiguration configuration;
    configuration.formatHint = warmUp->stableFormatDesc();
    // The warm-up's recommended output settings win when it has any; otherwise its own format is
    // passed through unchanged.
    if (std::optional<AudioInputSettings> recommended = warmUp->recommendedAudioSettings()) {
        configuration.settings = AudioTrackSettings::withOutputSettings(*recommended);
    } else {
        configuration.settings = AudioTrackSettings::passThrough();
    }
    return configuration;
}

std::vector<unsigned long> minimiseOwnWindows(const std::string& displayName) {
    std::vector<unsigned long> minimised;
    XDisplay display(displayName);
    if (!display) return minimised;
    auto windows = listXWindows(display.get());
    if (!windows) return minimised;
    // A window belongs to this process when its reported process ID equals getpid().
    const int self = static_cast<int>(getpid());
    for (const XWindowInfo& window : windows.value()) {
        if (window.processID != self || !window.isOnScreen) continue;
        // Only windows the iconify call accepted are listed, so restoreWindows later maps back
        // just those.
        if (XIconifyWindow(display.get(), window.windowID, DefaultScreen(display.get()))) {
            minimised.push_back(window.windowID);
        }
    }
    // Waits until the server has handled the iconify requests before returning, so they take
    // effect before the capture begins.
    XSync(display.get(), False);
    return minimised;
}

void restoreWindows(const std::string& displayName, const std::vector<unsigned long>& windows) {
    // With nothing to restore, no X connection is opened.
    if (windows.empty()) return;
    XDisplay display(displayName);
    if (!display) return;
    for (unsigned long window : windows) XMapRaised(display.get(), window);
    XSync(display.get(), False);
}
