// How soon the recording screen has every window's thumbnail when many windows
// are open, most of them partly covered, and their client draws what a window's
// redirection exposes only some time after the exposure (as clients that redraw on
// a timer tick do). Runs on $DISPLAY: under scripts/with-test-display, or with a
// window manager started on that display first.
//
//   window_thumbnails_bench [--windows N] [--runs N]
//
// Opens N windows (30 unless told) in overlapping rows, each drawn by one client
// connection of this process in its own colour only 50–250 ms after an exposure,
// then times the recording view model's refresh (listing and thumbnails, as the
// screen's opening runs it) from its start to the first window picture
// (first_picture_s), to the display's picture (display_picture_s) and to the last
// window picture (last_picture_s), and counts the window pictures that came out
// in their window's own colour. The floor: the slowest client's delay plus the
// quiet the redraw watch waits for (floor_s). Medians over the runs.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>

#include "platform/x11/x_display.h"
#include "recording/recording_environment.h"
#include "recording/recording_view_model.h"
#include "bench_median.h"
// Xlib's macros (Bool, Status, …) must follow the Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using Clock = std::chrono::steady_clock;

namespace {

struct LateWindow {
    Window window = 0;
    unsigned long colour = 0;
    std::chrono::milliseconds delay{0};
    std::optional<Clock::time_point> drawAt;
};

// Windows of one client that draws each, in its colour, only `delay` after an
// exposure; their background is None, so the server paints nothing of them itself.
class LateDrawingClient {
public:
    explicit LateDrawingClient(int count) : display_(std::string()) {
        if (!display_) return;
        Display* d = display_.get();
        const int screen = DefaultScreen(d);
        const int screenWidth = DisplayWidth(d, screen);
        const unsigned long pid = static_cast<unsigned long>(getpid());
        for (int i = 0; i < count; ++i) {
            // Rows of windows 480 x 360, each 200 px right of the one before and
            // 160 px below the row before: most lie partly under later ones.
            const int perRow = std::max(1, (screenWidth - 480 - 30) / 200 + 1);
            const int x = 30 + (i % perRow) * 200;
            const int y = 30 + (i / perRow) * 160;
            LateWindow late;
            late.colour = (static_cast<unsigned long>(40 + (i * 53) % 200) << 16) |
                          (static_cast<unsigned long>(40 + (i * 97) % 200) << 8) |
                          static_cast<unsigned long>(40 + (i * 31) % 200);
            late.delay = std::chrono::milliseconds(50 + (i * 37) % 200);
            longestDelay_ = std::max(longestDelay_, late.delay);
            XSetWindowAttributes attributes{};
            attributes.background_pixmap = None;
            attributes.event_mask = ExposureMask;
            late.window = XCreateWindow(d, DefaultRootWindow(d), x, y, 480, 360, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
            const std::string title = "Late window " + std::to_string(i + 1);
            XStoreName(d, late.window, title.c_str());
            XClassHint hint{const_cast<char*>("ostraval-bench"), const_cast<char*>("OstravalBench")};
            XSetClassHint(d, late.window, &hint);
            XChangeProperty(d, late.window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
            XSizeHints hints{};
            hints.flags = PPosition | USPosition;
            hints.x = x;
            hints.y = y;
            XSetWMNormalHints(d, late.window, &hints);
            XMapRaised(d, late.window);
            windows_.push_back(late);
        }
        gc_ = XCreateGC(d, DefaultRootWindow(d), 0, nullptr);
        XSync(d, False);
        client_ = std::thread([this] { answerExposures(); });
    }

    ~LateDrawingClient() {
        stop_ = true;
        if (client_.joinable()) client_.join();
        if (!display_) return;
        for (const LateWindow& late : windows_) XDestroyWindow(display_.get(), late.window);
        XFreeGC(display_.get(), gc_);
        XSync(display_.get(), False);
    }

    bool isOpen() const { return display_.isOpen(); }
    std::chrono::milliseconds longestDelay() const { return longestDelay_; }
    // The colour each window is drawn in.
    std::map<unsigned long, unsigned long> colours() const {
        std::map<unsigned long, unsigned long> colours;
        for (const LateWindow& late : windows_) colours[late.window] = late.colour;
        return colours;
    }
    // Whether an exposure is still waiting for its drawing.
    bool isDrawing() const { return pending_.load() > 0; }

private:
    void answerExposures() {
        Display* d = display_.get();
        while (!stop_) {
            while (XPending(d) > 0) {
                XEvent event{};
                XNextEvent(d, &event);
                if (event.type != Expose) continue;
                for (LateWindow& late : windows_) {
                    if (late.window == event.xexpose.window && !late.drawAt) late.drawAt = Clock::now() + late.delay;
                }
            }
            int pending = 0;
            for (LateWindow& late : windows_) {
                if (late.drawAt && Clock::now() >= *late.drawAt) {
                    XSetForeground(d, gc_, late.colour);
                    XFillRectangle(d, late.window, gc_, 0, 0, 480, 360);
                    late.drawAt.reset();
                }
                if (late.drawAt) ++pending;
            }
            XFlush(d);
            pending_ = pending;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    XDisplay display_;
    GC gc_{};
    std::vector<LateWindow> windows_;
    std::chrono::milliseconds longestDelay_{0};
    std::atomic<int> pending_{1};
    std::atomic<bool> stop_{false};
    std::thread client_;
};

bool runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutSeconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Whether `picture` (a thumbnail) is all of `colour` at a few places spread over it.
bool showsColour(const QImage& picture, unsigned long colour) {
    if (picture.isNull()) return false;
    const QColor wanted(static_cast<int>((colour >> 16) & 0xff), static_cast<int>((colour >> 8) & 0xff),
                        static_cast<int>(colour & 0xff));
    for (const double fx : {0.1, 0.5, 0.9}) {
        for (const double fy : {0.1, 0.5, 0.9}) {
            const QColor pixel = picture.pixelColor(static_cast<int>(fx * (picture.width() - 1)),
                                                    static_cast<int>(fy * (picture.height() - 1)));
            if (std::abs(pixel.red() - wanted.red()) > 8 || std::abs(pixel.green() - wanted.green()) > 8 ||
                std::abs(pixel.blue() - wanted.blue()) > 8) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int windowCount = 30;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--windows") == 0) windowCount = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "window_thumbnails_bench: needs an X display (scripts/with-test-display)\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    LateDrawingClient client(windowCount);
    if (!client.isOpen()) {
        std::fprintf(stderr, "window_thumbnails_bench: could not open the X display\n");
        return 2;
    }
    const std::map<unsigned long, unsigned long> colours = client.colours();

    std::vector<double> first;
    std::vector<double> display;
    std::vector<double> last;
    std::vector<double> whole;
    size_t listed = 0;
    for (int run = 0; run < runs; ++run) {
        // Every window drawn (the first run: since mapping; later ones: since the
        // last grab's redirection ended), and the clients quiet a while.
        if (!runUntil([&] { return !client.isDrawing(); }, 30)) {
            std::fprintf(stderr, "window_thumbnails_bench: the windows were not drawn\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        RecordingEnvironment environment;  // no cameras or microphones to list
        RecordingViewModel viewModel(environment);
        QElapsedTimer timer;
        std::optional<double> firstAt;
        std::optional<double> displayAt;
        double lastAt = 0;
        bool finished = false;
        QObject::connect(&viewModel, &RecordingViewModel::windowThumbnailsChanged, [&] {
            if (viewModel.windowThumbnails().isEmpty()) return;
            const double at = timer.nsecsElapsed() / 1e9;
            if (!firstAt) firstAt = at;
            lastAt = at;
        });
        QObject::connect(&viewModel, &RecordingViewModel::displayThumbnailsChanged, [&] {
            if (!displayAt && !viewModel.displayThumbnails().isEmpty()) displayAt = timer.nsecsElapsed() / 1e9;
        });
        QObject::connect(&viewModel, &RecordingViewModel::refreshFinished, [&] { finished = true; });
        timer.start();
        viewModel.refreshSources();
        if (!runUntil([&] { return finished; }, 120)) {
            std::fprintf(stderr, "window_thumbnails_bench: the refresh did not finish\n");
            return 1;
        }
        int ownColour = 0;
        const auto& windows = viewModel.availableWindows();
        for (size_t i = 0; i < windows.size(); ++i) {
            const auto colour = colours.find(windows[i].windowID);
            if (colour != colours.end() &&
                showsColour(viewModel.windowThumbnails().value(static_cast<int>(i)), colour->second)) {
                ++ownColour;
            }
        }
        listed = windows.size();
        first.push_back(firstAt.value_or(0));
        display.push_back(displayAt.value_or(0));
        last.push_back(lastAt);
        whole.push_back(ownColour);
    }

    std::printf("windows: %zu\n", listed);
    std::printf("windows_in_own_colour: %.0f\n", median(whole));
    std::printf("first_picture_s: %.3f\n", median(first));
    std::printf("display_picture_s: %.3f\n", median(display));
    std::printf("floor_s: %.3f\n", std::chrono::duration<double>(client.longestDelay()).count() + 0.05);
    std::printf("last_picture_s: %.3f\n", median(last));
    return 0;
}
