/*
 * Grabs BGRA frames from an X display, either an area of the root window or the off-screen copy of
 * one window, into a pool of MIT-SHM images on a private connection. forArea and forWindow build
 * the pool through openPool. forWindow also redirects the window with Composite, so grab reads the
 * window's named pixmap instead of the root window. grab takes a free slot, fills it with
 * XShmGetImage, or with XGetImage and a row copy when the window is smaller than the images, and
 * hands the slot out through lease. The grabber and every leased image share the pool, so the
 * segments and the connection live until the last image is released. Each X request is checked by
 * syncing and reading the pool's error trap.
 */
#include "platform/x11_capture/x_screen_grabber.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/x11/x_display.h"
#include "platform/x11_capture/x_error_trap.h"

// Owns the connection, its error trap and the segments. freeSlots holds the indices of segments
// not currently leased, and the mutex guards that list because images can come back on any thread.
struct XScreenGrabber::Pool {
    struct Segment {
        XShmSegmentInfo info{};
        XImage* image = nullptr;
        // Built once, after the segment is attached. It points into the shared memory for the
        // whole life of the pool.
        CapturedImage view;
    };

    XDisplay display;
    std::unique_ptr<XErrorTrap> trap;
    std::vector<Segment> segments;
    std::mutex mutex;
    std::vector<int> freeSlots;
    int width = 0;
    int height = 0;

    ~Pool() {
        for (Segment& s : segments) {
            if (s.image) {
                // The server side is detached first. The data pointer is then cleared so
                // XDestroyImage frees only the XImage struct.
                XShmDetach(display.get(), &s.info);
                s.image->data = nullptr;  // the segment is not Xlib's to free
                XDestroyImage(s.image);
            }
            // A null address means shmat was never reached for this segment, and -1 is shmat's
            // failure value; neither can be detached.
            if (s.info.shmaddr && s.info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(s.info.shmaddr);
        }
        // Flushes the detach requests so any error they raise still lands in the trap.
        if (display) XSync(display.get(), False);
        trap.reset();  // before the connection closes
    }

    // Returns -1 when every image is leased. Slots are reused last-in, first-out.
    int takeSlot() {
        std::lock_guard lock(mutex);
        if (freeSlots.empty()) return -1;
        const int slot = freeSlots.back();
        freeSlots.pop_back();
        return slot;
    }

    void returnSlot(int slot) {
        std::lock_guard lock(mutex);
        freeSlots.push_back(slot);
    }
};

namespace {

using Pool = XScreenGrabber::Pool;

// pickVisual receives context and chooses the image visual; a depth of 0 means the screen's
// default depth. Any failure returns early and drops the partly built pool.
Result<std::shared_ptr<Pool>, std::string> openPool(const std::string& displayName,
                                                    Visual* (*pickVisual)(Display*, void*), void* context, int depth,
                                                    int width, int height, int poolSize) {
    auto pool = std::make_shared<Pool>();
    pool->display = XDisplay(displayName);
    if (!pool->display) return fail(std::string("Could not open the X display."));
    Display* dpy = pool->display.get();
    // Created before any request, so errors on this connection never reach the previous handler.
    pool->trap = std::make_unique<XErrorTrap>(dpy);
    if (!XShmQueryExtension(dpy)) return fail(std::string("The X server offers no shared-memory images (MIT-SHM)."));
    if (width <= 0 || height <= 0) return fail(std::string("The capture area is empty."));
    pool->width = width;
    pool->height = height;

    Visual* visual = pickVisual(dpy, context);
    if (depth == 0) depth = DefaultDepth(dpy, DefaultScreen(dpy));
    // A poolSize below 1 still yields one segment.
    pool->segments.resize(static_cast<size_t>(std::max(1, poolSize)));
    for (size_t i = 0; i < pool->segments.size(); ++i) {
        Pool::Segment& s = pool->segments[i];
        s.image = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &s.info,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (!s.image) return fail(std::string("Could not create a shared-memory image."));
        // Only accepts images whose bytes in memory are blue, green, red, then a fourth byte. The
        // format is rejected rather than converted.
        if (s.image->bits_per_pixel != 32 || s.image->byte_order != LSBFirst || s.image->red_mask != 0xff0000 ||
            s.image->green_mask != 0xff00 || s.image->blue_mask != 0xff) {
            return fail(std::string("The X display's pixel format is not 32-bit BGRA."));
        }
        // Sized from Xlib's stride. For example, 1920 pixels wide gives 7680 bytes per line, and
        // 1080 lines give 8,294,400 bytes.
        const size_t bytes = static_cast<size_t>(s.image->bytes_per_line) * static_cast<size_t>(height);
        s.info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (s.info.shmid < 0) return fail(std::string("Could not allocate shared memory: ") + std::strerror(errno));
        s.info.shmaddr = static_cast<char*>(shmat(s.info.shmid, nullptr, 0));
        if (s.info.shmaddr == reinterpret_cast<char*>(-1)) {
            shmctl(s.info.shmid, IPC_RMID, nullptr);
            return fail(std::string("Could not attach shared memory: ") + std::strerror(errno));
        }
        s.image->data = s.info.shmaddr;
        s.info.readOnly = False;
        const bool attached = XShmAttach(dpy, &s.info);
        // The sync makes the server handle the attach now, so a server that cannot reach this
        // memory reports the failure here.
        const int error = pool->trap->syncAndTakeError();
        // Marked for removal now: the segment goes away once both sides detach.
        shmctl(s.info.shmid, IPC_RMID, nullptr);
        if (!attached || error != 0) {
            // Only the XImage is freed here; the segment's address stays in info for the
            // destructor to detach.
            s.image->data = nullptr;
            XDestroyImage(s.image);
            s.image = nullptr;
            return fail(std::string("The X server could not attach the shared memory (a remote display?)."));
        }
        s.view = CapturedImage{reinterpret_cast<const uint8_t*>(s.image->data), width, height, s.image->bytes_per_line};
        // A slot becomes free only once its segment is attached.
        pool->freeSlots.push_back(static_cast<int>(i));
    }
    return pool;
}

// Uses the aliasing constructor. The returned pointer shows the slot's view but shares holder's
// control block, whose deleter owns a copy of the pool. When the last copy is released, the slot
// goes back to freeSlots and the pool may then be destroyed.
std::shared_ptr<const CapturedImage> lease(const std::shared_ptr<Pool>& pool, int slot) {
    std::shared_ptr<void> holder(nullptr, [pool, slot](void*) { pool->returnSlot(slot); });
    return std::shared_ptr<const CapturedImage>(holder, &pool->segments[static_cast<size_t>(slot)].view);
}

}  // namespace

Result<std::unique_ptr<XScreenGrabber>, std::string> XScreenGrabber::forArea(const std::string& displayName, int x,
                                                                             int y, int width, int height,
                                                                             int poolSize) {
    // A captureless lambda converts to the plain function pointer openPool takes. Passing depth 0
    // selects the screen's default depth.
    auto pool = openPool(
        displayName, [](Display* d, void*) { return DefaultVisual(d, DefaultScreen(d)); }, nullptr, 0, width, height,
        poolSize);
    if (!pool) return fail(pool.error());
    Display* dpy = pool.value()->display.get();
    const int screenWidth = DisplayWidth(dpy, DefaultScreen(dpy));
    const int screenHeight = DisplayHeight(dpy, DefaultScreen(dpy));
    // Checked after the pool opens because the screen size needs the connection. For example, x =
    // 100 with width 1920 on a 1920-pixel screen fails, since 2020 > 1920.
    if (x < 0 || y < 0 || x + width > screenWidth || y + height > screenHeight) {
        return fail(std::string("The capture area lies outside the X screen."));
    }
    std::unique_ptr<XScreenGrabber> grabber(new XScreenGrabber());
    grabber->pool_ = std::move(pool.value());
    grabber->areaX_ = x;
    grabber->areaY_ = y;
    return grabber;
}

Result<std::unique_ptr<XScreenGrabber>, std::string> XScreenGrabber::forWindow(const std::string& displayName,
                                                                               unsigned long windowID, int width,
                                                                               int height, int poolSize) {
    // The window's visual and depth decide the pool's image format.
    XDisplay probe(displayName);
    if (!probe) return fail(std::string("Could not open the X display."));
    XWindowAttributes attributes{};
    {
        // Scoped so the trap is removed before probe closes its connection at the end of this
        // function.
        XErrorTrap trap(probe.get());
        const bool ok = XGetWindowAttributes(probe.get(), windowID, &attributes);
        if (trap.syncAndTakeError() != 0 || !ok) return fail(std::string("The window no longer exists."));
    }
    const int depth = attributes.depth;
    const VisualID visualID = XVisualIDFromVisual(attributes.visual);
    // A copy whose address reaches the lambda through openPool's context pointer.
    VisualID context = visualID;
    auto pool = openPool(
        displayName,
        [](Display* d, void* ctx) -> Visual* {
            XVisualInfo wanted{};
            wanted.visualid = *static_cast<VisualID*>(ctx);
            int count = 0;
            XVisualInfo* found = XGetVisualInfo(d, VisualIDMask, &wanted, &count);
            // If the visual ID is not found on the new connection, the default visual is used.
            Visual* visual = count > 0 ? found[0].visual : DefaultVisual(d, DefaultScreen(d));
            if (found) XFree(found);
            return visual;
        },
        &context, depth, width, height, poolSize);
    if (!pool) return fail(pool.error());
    Display* dpy = pool.value()->display.get();
    int eventBase = 0;
    int errorBase = 0;
    if (!XCompositeQueryExtension(dpy, &eventBase, &errorBase)) {
        return fail(std::string("The X server offers no Composite extension for window capture."));
    }
    // Automatic redirection keeps the window shown on screen while the server also keeps an
    // off-screen copy to read.
    XCompositeRedirectWindow(dpy, windowID, CompositeRedirectAutomatic);
    if (pool.value()->trap->syncAndTakeError() != 0) return fail(std::string("Could not redirect the window."));

    std::unique_ptr<XScreenGrabber> grabber(new XScreenGrabber());
    grabber->pool_ = std::move(pool.value());
    grabber->window_ = windowID;
    // A failure here leaves the origin at 0, 0.
    grabber->readWindowOrigin();
    return grabber;
}

XScreenGrabber::~XScreenGrabber() {
    // Only a window grabber has a pixmap and a redirection to undo.
    if (pool_ && window_ != 0) {
        Display* dpy = pool_->display.get();
        if (pixmap_ != 0) XFreePixmap(dpy, pixmap_);
        XCompositeUnredirectWindow(dpy, window_, CompositeRedirectAutomatic);
        // Errors are taken and discarded.
        pool_->trap->syncAndTakeError();  // the window may be gone already
    }
}

int XScreenGrabber::width() const { return pool_->width; }
int XScreenGrabber::height() const { return pool_->height; }

// Returns false only when the window's attributes cannot be read. A true result with viewable
// false makes grab return a null image.
bool XScreenGrabber::refreshWindowPixmap(int& currentWidth, int& currentHeight, bool& viewable) {
    Display* dpy = pool_->display.get();
    XWindowAttributes attributes{};
    const bool ok = XGetWindowAttributes(dpy, window_, &attributes);
    if (pool_->trap->syncAndTakeError() != 0 || !ok) return false;
    viewable = attributes.map_state == IsViewable;
    currentWidth = attributes.width;
    currentHeight = attributes.height;
    // The origin is updated only while the window is viewable, so the last known place stays
    // otherwise.
    if (viewable) readWindowOrigin();
    // The named pixmap keeps the window's old content once it is resized or remapped.
    if (!viewable) {
        if (pixmap_ != 0) XFreePixmap(dpy, pixmap_);
        pixmap_ = 0;
        return true;
    }
    // A new pixmap is named on the first grab or after a size change, for example 800x600 to
    // 1024x768. A pixmap of unchanged size is reused.
    if (pixmap_ == 0 || currentWidth != pixmapWidth_ || currentHeight != pixmapHeight_) {
        if (pixmap_ != 0) XFreePixmap(dpy, pixmap_);
        pixmap_ = XCompositeNameWindowPixmap(dpy, window_);
        // A failed naming counts as not viewable for this grab, and the next grab tries again.
        if (pool_->trap->syncAndTakeError() != 0) {
            pixmap_ = 0;
            viewable = false;
            return true;
        }
        pixmapWidth_ = currentWidth;
        pixmapHeight_ = currentHeight;
    }
    return true;
}

void XScreenGrabber::readWindowOrigin() {
    // Relative to the root window, whatever frame a window manager put around it:
    // the place the window's own area (what is grabbed) has on the screen.
    Display* dpy = pool_->display.get();
    int rootX = 0;
    int rootY = 0;
    Window child = None;
    const bool ok = XTranslateCoordinates(dpy, window_, DefaultRootWindow(dpy), 0, 0, &rootX, &rootY, &child);
    if (pool_->trap->syncAndTakeError() != 0 || !ok) return;  // gone: the last place stays
    areaX_ = rootX;
    areaY_ = rootY;
}

Result<std::shared_ptr<const CapturedImage>, std::string> XScreenGrabber::grab() {
    Display* dpy = pool_->display.get();
    // Reset on each call so the flag describes this grab only.
    lastGrabFoundNoFreeImage_ = false;
    Drawable source = DefaultRootWindow(dpy);
    int sourceX = areaX_;
    int sourceY = areaY_;
    int currentWidth = pool_->width;
    int currentHeight = pool_->height;
    if (window_ != 0) {
        bool viewable = false;
        if (!refreshWindowPixmap(currentWidth, currentHeight, viewable)) {
            return fail(std::string("The window no longer exists."));
        }
        // An empty pointer rather than an error: there is nothing to grab right now.
        if (!viewable) return std::shared_ptr<const CapturedImage>();
        source = pixmap_;
        sourceX = 0;
        sourceY = 0;
    }
    const int slot = pool_->takeSlot();
    if (slot < 0) {
        lastGrabFoundNoFreeImage_ = true;
        return std::shared_ptr<const CapturedImage>();
    }
    // If either side is smaller than the pool images, XShmGetImage would read beyond the pixmap,
    // so the partial path is used. A window larger on both sides takes the direct path and yields
    // its top-left part.
    if (currentWidth < pool_->width || currentHeight < pool_->height) {
        return grabWindowSmallerThanImage(slot, currentWidth, currentHeight);
    }
    Pool::Segment& segment = pool_->segments[static_cast<size_t>(slot)];
    const bool ok = XShmGetImage(dpy, source, segment.image, sourceX, sourceY, AllPlanes);
    // The slot goes back to the pool so a failed grab does not use it up.
    if (pool_->trap->syncAndTakeError() != 0 || !ok) {
        pool_->returnSlot(slot);
        return fail(std::string("Could not read the screen image."));
    }
    return lease(pool_, slot);
}

Result<std::shared_ptr<const CapturedImage>, std::string> XScreenGrabber::grabWindowSmallerThanImage(int slot, int w,
                                                                                                     int h) {
    Display* dpy = pool_->display.get();
    Pool::Segment& segment = pool_->segments[static_cast<size_t>(slot)];
    // For example, a pool of 800x600 and a window of 1000x500 gives a copy of 800x500, and the
    // bottom 100 rows stay black.
    const int copyWidth = std::min(w, pool_->width);
    const int copyHeight = std::min(h, pool_->height);
    XImage* part = XGetImage(dpy, pixmap_, 0, 0, static_cast<unsigned>(copyWidth), static_cast<unsigned>(copyHeight),
                             AllPlanes, ZPixmap);
    if (pool_->trap->syncAndTakeError() != 0 || !part) {
        if (part) XDestroyImage(part);
        pool_->returnSlot(slot);
        return fail(std::string("Could not read the window image."));
    }
    const int stride = segment.image->bytes_per_line;
    auto* out = reinterpret_cast<uint8_t*>(segment.image->data);
    // Clears the whole image so the uncovered parts are black and nothing from an earlier frame
    // remains.
    std::memset(out, 0, static_cast<size_t>(stride) * static_cast<size_t>(pool_->height));
    // Rows are copied as 4-byte pixels, which needs a 32-bit source; any other source leaves the
    // cleared image.
    if (part->bits_per_pixel == 32) {
        for (int row = 0; row < copyHeight; ++row) {
            std::memcpy(out + static_cast<size_t>(row) * static_cast<size_t>(stride),
                        part->data + static_cast<size_t>(row) * static_cast<size_t>(part->bytes_per_line),
                        static_cast<size_t>(copyWidth) * 4);
        }
    }
    XDestroyImage(part);
    return lease(pool_, slot);
}

Result<void, std::string> checkXScreenCapture(const std::string& displayName) {
    // Opened first so a missing display gives its own plain error. It is closed again before
    // forArea opens its own connection.
    XDisplay display(displayName);
    if (!display) return fail(std::string("Could not open the X display."));
    display.close();
    // A one-pixel area at the origin with a single-image pool, the smallest grab that exercises
    // MIT-SHM end to end.
    auto grabber = XScreenGrabber::forArea(displayName, 0, 0, 1, 1, 1);
    if (!grabber) return fail(grabber.error());
    auto image = grabber.value()->grab();
    if (!image) return fail(image.error());
    return {};
}
