// The library screen with many recordings: generates <recordings> folders (a 1 s
// 1080p60 HEVC video.mov, a few encodes hard-linked into the others, and a
// metadata.json with <events> input events as the recorder writes them: mostly
// moves, with presses and releases, right clicks, scrolls and key presses, a few
// cursor images, written by the model's own saveRecordingMetadata), then,
// offscreen at 1280 x 800 from the home mode, measures the listing, the first
// paint of the grid, the time until every card in view shows its picture, a
// reload (the listing's cache warm), and the memory the pictures hold.
// The headline, last, is the picture phase against its floor: opening the same
// visible videos and decoding their frame at 0.5 s in a loop.
//   library_bench [--recordings 500 --events 2000]
// Long recordings (an hour of input is about 200,000 events, some 20 MB of JSON):
//   library_bench --recordings 500 --events 200000
// From 20,000 events on, the folders share a few metadata files by hard links (as
// they share the encodes) so that the run does not write gigabytes; their dates
// then repeat, which the listing does not mind. The links are fair to the
// listing: its cache is kept per folder path, so every folder's file is still
// opened and read on the first listing; they share only the kernel's page cache,
// which a freshly written file of the user's would be in as well.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>

#include "app/core/app_view_model.h"
#include "app/library/folder_recordings_library.h"
#include "app/library/home_grid_view.h"
#include "app/library/home_view.h"
#include "app/library/home_view_model.h"
#include "app/library/thumbnail_generator.h"
#include "app/library/thumbnail_loader.h"
#include "app/screen_wiring.h"
#include "app/shell/content_view.h"
#include "model/recording_metadata.h"
#include "model/uuid.h"
#include "platform/media/media_reader.h"
#include "platform/media/media_writer.h"
#include "ui/dark_theme.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double residentBytes() {
    ::malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

bool encode(const fs::path& file, int seed) {
    constexpr int kWidth = 1920, kHeight = 1080, kFps = 60;
    auto created = MediaWriter::create(file, MediaFileType::quickTimeMovie);
    if (!created) return false;
    MediaWriter& writer = **created;
    VideoInputSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.averageBitRate = 4'000'000;
    settings.expectedFrameRate = kFps;
    settings.encoderPreset = "ultrafast";
    settings.keyframeIntervalSeconds = 0.5;  // as recordings are written
    auto input = writer.addVideoInput(settings);
    if (!input || !writer.startWriting()) return false;
    writer.startSession(0);
    std::vector<uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
    for (int k = 0; k < kFps; ++k) {
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = pixels.data() + std::size_t(y) * kWidth * 4;
            for (int x = 0; x < kWidth; ++x) {
                row[x * 4 + 0] = uint8_t((x + k * 8 + seed * 50) & 0xFF);
                row[x * 4 + 1] = uint8_t((y + seed * 90) & 0xFF);
                row[x * 4 + 2] = uint8_t(((x ^ y) + k) & 0xFF);
                row[x * 4 + 3] = 0xFF;
            }
        }
        while (!writer.isReadyForMoreMediaData(*input)) writer.waitUntilReady(*input, 100);
        if (!writer.appendPixelBuffer(*input, pixels.data(), kWidth * 4, kWidth, kHeight, double(k) / kFps)) {
            return false;
        }
    }
    return bool(writer.finishWriting());
}

// Input as the recorder writes it, at about 55 events a second: of every 100,
// 80 moves, a left press and release at 4 places, a right click, 6 scrolls and 9
// key presses (a third with modifiers), over 3 cursor images.
bool makeMetadata(const fs::path& folder, double startDate, int events) {
    constexpr double kEventsPerSecond = 55;
    RecordingMetadata metadata;
    metadata.startDate = startDate;
    metadata.duration = std::max(1.0, events / kEventsPerSecond);
    metadata.screenWidth = 1920;
    metadata.screenHeight = 1080;
    metadata.cursorImageInfos = {{4, 4, 32, 32}, {16, 16, 32, 32}, {8, 2, 24, 32}};
    metadata.cursorEvents.reserve(std::size_t(events));
    static const char* const kKeys[] = {"a", "s", "e", "Return", "Space", "Delete", "t", "Tab", "c"};
    for (int i = 0; i < events; ++i) {
        CursorEvent event;
        event.timestamp = i / kEventsPerSecond + (i % 7) * 0.0013;
        event.x = (i * 37) % 1920 + 0.25 * (i % 4);
        event.y = (i * 53) % 1080 + 0.5 * (i % 2);
        event.cursorImageId = (i / 400) % 3;
        const int slot = i % 100;
        if (slot < 80) {
            event.eventType = CursorEventType::move;
        } else if (slot < 84) {
            event.eventType = slot % 2 == 0 ? CursorEventType::leftMouseDown : CursorEventType::leftMouseUp;
        } else if (slot < 85) {
            event.eventType = CursorEventType::rightClick;
        } else if (slot < 91) {
            event.eventType = CursorEventType::scroll;
        } else {
            event.eventType = CursorEventType::keyDown;
            event.keyCharacter = kKeys[(i / 100 + slot) % 9];
            if (slot % 3 == 0) event.keyModifiers = slot % 2 == 0 ? 0x40000 : 0x120000;
        }
        metadata.cursorEvents.push_back(std::move(event));
    }
    return bool(saveRecordingMetadata(metadata, folder));
}

struct NoProbe {
    static AppViewModel::Services services() {
        AppViewModel::Services s;
        s.probe = [](QObject*, std::function<void(bool)>) {};  // stays on the splash until told
        s.openUrl = [](const QUrl&) {};
        s.minimizeWindow = [] {};
        s.restoreWindow = [] {};
        s.startupWaitMs = 0;
        return s;
    }
};

template <typename Done>
bool pump(Done done, double timeoutMs) {
    const auto start = Clock::now();
    while (!done()) {
        if (msSince(start) > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int recordings = 500;
    int events = 2000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--recordings") == 0) recordings = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--events") == 0) events = std::max(0, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyDarkTheme(app);

    const fs::path temp = fs::temp_directory_path() / ("ostraval-library-bench-" + Uuid::generate().toString());
    const fs::path root = temp / "Ostraval";
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{temp};
    fs::create_directories(temp / "encodes");
    constexpr int kEncodes = 4;
    for (int e = 0; e < kEncodes; ++e) {
        if (!encode(temp / "encodes" / ("video" + std::to_string(e) + ".mov"), e)) {
            std::fprintf(stderr, "could not encode the bench video\n");
            return 1;
        }
    }
    constexpr int kSharedMetadataFrom = 20000;
    const bool shareMetadata = events >= kSharedMetadataFrom;
    if (shareMetadata) {
        for (int e = 0; e < kEncodes; ++e) {
            const fs::path shared = temp / "encodes" / ("metadata" + std::to_string(e));
            fs::create_directories(shared);
            if (!makeMetadata(shared, 7e8 + e * 3600.0, events)) {
                std::fprintf(stderr, "could not write metadata\n");
                return 1;
            }
        }
    }
    for (int i = 0; i < recordings; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Recording_%05d", i);
        const fs::path folder = root / name;
        fs::create_directories(folder);
        fs::create_hard_link(temp / "encodes" / ("video" + std::to_string(i % kEncodes) + ".mov"),
                             folder / "video.mov");
        if (shareMetadata) {
            fs::create_hard_link(temp / "encodes" / ("metadata" + std::to_string(i % kEncodes)) / "metadata.json",
                                 folder / "metadata.json");
        } else if (!makeMetadata(folder, 7e8 + i * 3600.0, events)) {
            std::fprintf(stderr, "could not write metadata\n");
            return 1;
        }
    }

    {
        FolderRecordingsLibrary cold(root);
        const auto start = Clock::now();
        const auto listed = cold.listRecordings();
        std::printf("list_ms: %.1f\n", msSince(start));
        if (int(listed.size()) != recordings) {
            std::fprintf(stderr, "listed %zu of %d\n", listed.size(), recordings);
            return 1;
        }
        const auto again = Clock::now();
        cold.listRecordings();
        std::printf("list_cached_ms: %.1f\n", msSince(again));
        std::error_code ignored;
        std::printf("metadata_mb: %.1f\n",
                    double(fs::file_size(listed.front().url / kRecordingMetadataFileName, ignored)) /
                        (1024.0 * 1024.0));
    }

    AppViewModel model(NoProbe::services(), std::make_unique<FolderRecordingsLibrary>(root));
    ContentView view(AppEnvironment{&model, nullptr, nullptr}, wiredScreenFactories());
    view.resize(1280, 800);
    view.show();
    pump([] { return false; }, 50);
    const double rssBefore = residentBytes();

    const auto start = Clock::now();
    model.showLibrary();
    const double listedMs = msSince(start);
    HomeView* home = nullptr;
    if (!pump(
            [&] {
                home = qobject_cast<HomeView*>(view.currentScreen());
                return home && home->grid()->lastPaintedCards() > 0;
            },
            20000)) {
        std::fprintf(stderr, "the grid was never painted\n");
        return 1;
    }
    const double firstPaint = msSince(start);

    HomeViewModel* vm = home->viewModel();
    HomeGridView* grid = home->grid();
    const auto [first, last] = grid->grid().cardsIn(QRectF(grid->visibleRegion().boundingRect()));
    std::vector<fs::path> visible;
    for (int i = first; i < last; ++i) visible.push_back(model.recordings()[std::size_t(i)].url);
    auto allVisible = [&] {
        for (const auto& folder : visible)
            if (!vm->thumbnails()->thumbnail(folder)) return false;
        return true;
    };
    if (!pump(allVisible, 60000)) {
        std::fprintf(stderr, "the visible pictures never came\n");
        return 1;
    }
    const double visibleMs = msSince(start);
    const double phaseMs = visibleMs - listedMs;
    grid->repaint();

    std::vector<double> reloads;
    for (int r = 0; r < 5; ++r) {
        const auto t = Clock::now();
        model.loadRecordings();
        reloads.push_back(msSince(t));
        QCoreApplication::processEvents();
    }
    std::sort(reloads.begin(), reloads.end());

    if (!pump([&] { return vm->thumbnails()->count() == recordings && !vm->thumbnails()->isRunning(); }, 600000)) {
        std::fprintf(stderr, "not every picture was made\n");
        return 1;
    }
    pump([] { return false; }, 50);
    const double rssAfter = residentBytes();
    double imageBytes = 0;
    for (const auto& item : model.recordings()) {
        if (const QImage* image = vm->thumbnails()->thumbnail(item.url)) imageBytes += double(image->sizeInBytes());
    }

    // The floor: the same visible videos opened and decoded at 0.5 s, in a loop.
    const auto floorStart = Clock::now();
    for (const auto& folder : visible) {
        auto reader = MediaReader::open(folder / "video.mov");
        if (!reader) return 1;
        auto frame = (*reader)->frameAt(0.5, 640, 360, PixelFormat::bgra);
        if (!frame) return 1;
    }
    const double floorMs = msSince(floorStart);

    const double held = rssAfter - rssBefore;
    std::printf("visible_cards: %zu\n", visible.size());
    std::printf("first_paint_ms: %.1f\n", firstPaint);
    std::printf("visible_thumbnails_ms: %.1f\n", visibleMs);
    std::printf("reload_ms: %.1f\n", reloads[reloads.size() / 2]);
    std::printf("held_mb: %.1f\n", held / (1024.0 * 1024.0));
    std::printf("images_mb: %.1f\n", imageBytes / (1024.0 * 1024.0));
    std::printf("held_vs_images: %.2f\n", imageBytes > 0 ? held / imageBytes : 0.0);
    std::printf("thumbnail_phase_ms: %.1f\n", phaseMs);
    std::printf("floor_ms: %.1f\n", floorMs);
    std::printf("thumbnails_vs_floor: %.2f\n", floorMs > 0 ? phaseMs / floorMs : 0.0);
    return 0;
}
