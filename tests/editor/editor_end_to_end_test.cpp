// The editor on real media players: a recording with a camera opens, plays across
// a cut to the out point and stops there; the edits are autosaved while it is open
// and the last one is kept when it closes. Runs with the test display's sound
// server (or without one).
#include <QPointer>
#include <QImage>

#include "../export/cut_short_movies.h"
#include "../export/damaged_movies.h"
#include "../export/export_fixture.h"
#include "editor_test_support.h"
#include "export/camera_bubble_compositor.h"
#include "export/video_export_service.h"
#include "support/clock_time.h"

namespace editor_test {
namespace {

class EditorEndToEnd : public EditorTest {};

TEST_F(EditorEndToEnd, PlaysAcrossACutToTheOutPointAndKeepsTheEdits) {
    export_test::writeRecording(folder_ / "video.mov", {3.0, 30, {0.2, 1.6}});
    export_test::writeCamera(folder_ / "camera.mov", 60, 30);
    RecordingMetadata metadata;
    metadata.screenWidth = export_test::kWidth;
    metadata.screenHeight = export_test::kHeight;
    metadata.hasCameraRecording = true;
    metadata.cameraStartDelay = 0.2;  // a delayed camera
    writeMetadata(metadata);

    auto vm = std::make_unique<EditorViewModel>(folder_);
    ASSERT_TRUE(vm->hasCameraPlayer());
    ASSERT_TRUE(waitUntil([&] { return vm->duration() > 0 && vm->isCameraReady(); }));
    EXPECT_NEAR(vm->duration(), 3.0, 0.05);
    EXPECT_EQ(vm->videoSize(), (Size{double(export_test::kWidth), double(export_test::kHeight)}));

    // Cut 1.0…1.5, out point 2.0.
    vm->seek(1.0);
    vm->toggleCutMarking();
    vm->seek(1.5);
    vm->toggleCutMarking();
    vm->setTrimOut(2.0);
    ASSERT_EQ(vm->project().trimState.cutSegments.size(), 1u);

    vm->seek(0.5);
    std::vector<double> times;
    QObject::connect(vm.get(), &EditorViewModel::currentTimeChanged, [&] { times.push_back(vm->currentTime()); });
    vm->togglePlayback();
    ASSERT_TRUE(vm->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return !vm->isPlaying(); }, std::chrono::seconds(20)));

    // Stopped at the first tick at or after the out point, having skipped the cut.
    EXPECT_GE(vm->currentTime(), 2.0);
    EXPECT_LT(vm->currentTime(), 2.5);
    const bool sawBefore = std::any_of(times.begin(), times.end(), [](double t) { return t < 1.0; });
    const bool sawAfter = std::any_of(times.begin(), times.end(), [](double t) { return t >= 1.5 && t < 2.0; });
    EXPECT_TRUE(sawBefore);
    EXPECT_TRUE(sawAfter);
    // At most one tick lands inside the cut before the skip.
    EXPECT_LE(std::count_if(times.begin(), times.end(), [](double t) { return t >= 1.05 && t < 1.5; }), 1);

    // The frame shown is one of the kept part's, never one from inside the cut.
    ASSERT_TRUE(waitUntil([&] { return !vm->player()->currentFrame().isNull(); }));
    QImage frame = vm->player()->currentFrame().convertToFormat(QImage::Format_ARGB32);
    const int index =
        media_test::readIndexPattern(frame.constBits(), int(frame.bytesPerLine()), 0, 0, frame.width(), frame.height());
    EXPECT_GE(index, 45);  // 1.5 s at 30 frames a second

    // The autosave has written the edits while the editor is open.
    EXPECT_TRUE(waitUntil([&] {
        auto saved = EditProject::load(folder_);
        return saved.ok() && saved->trimState.outPoint == 2.0 && saved->trimState.cutSegments.size() == 1;
    }));
    // An edit just before closing is kept by the closing flush.
    vm->setTrimIn(0.25);
    vm.reset();
    const EditProject stored = storedProject();
    EXPECT_DOUBLE_EQ(stored.trimState.inPoint, 0.25);
    ASSERT_EQ(stored.trimState.cutSegments.size(), 1u);
    EXPECT_DOUBLE_EQ(stored.trimState.cutSegments[0].start, 1.0);
    EXPECT_DOUBLE_EQ(stored.trimState.cutSegments[0].end, 1.5);
    EXPECT_EQ(stored.trimState.outPoint, 2.0);
    EXPECT_TRUE(stored.cameraSettings.enabled);
}

TEST_F(EditorEndToEnd, ABrokenVideoLoadsNothingAndClosesCleanly) {
    writeText(folder_ / "video.mov", "not a movie");
    export_test::writeCamera(folder_ / "camera.mov", 10, 30);
    auto vm = std::make_unique<EditorViewModel>(folder_);
    ASSERT_TRUE(waitUntil([&] { return vm->isCameraReady(); }));
    processEventsFor(std::chrono::milliseconds(300));
    ASSERT_TRUE(waitUntil([&] { return vm->videoError().has_value(); }));
    EXPECT_EQ(vm->duration(), 0);
    EXPECT_EQ(vm->videoSize(), (Size{1920, 1080}));
    vm->togglePlayback();
    EXPECT_FALSE(vm->isPlaying()) << "a broken video does not play";
    vm->seek(0.5);
    EXPECT_EQ(vm->currentTime(), 0.5);
    QPointer<EditorViewModel> gone(vm.get());
    vm.reset();  // mid-seek: the threads are joined, no late callback
    flushEvents();
    EXPECT_TRUE(gone.isNull());
}

TEST_F(EditorEndToEnd, AMovieCutShortOpensForWhatItHoldsAndOneWithoutPicturesSaysItCannotBeRead) {
    for (const export_test::CutShortMovie& movie : export_test::cutShortMovies()) {
        SCOPED_TRACE(movie.name);
        fs::remove(folder_ / "video.mov");
        export_test::writeCutShortMovie(folder_ / "video.mov", movie);
        const double picturesEnd = export_test::decodedPicturesEnd(folder_ / "video.mov");
        auto vm = std::make_unique<EditorViewModel>(folder_);
        ASSERT_TRUE(waitUntil([&] { return vm->player()->videoEnd() || vm->videoError().has_value(); }));
        if (movie.outcome == export_test::CutShortOutcome::unreadable) {
            ASSERT_TRUE(vm->videoError().has_value());
            EXPECT_EQ(vm->videoError()->rfind("Could not open the movie file", 0), 0u) << *vm->videoError();
            EXPECT_EQ(vm->duration(), 0);
            continue;
        }
        EXPECT_FALSE(vm->videoError().has_value()) << *vm->videoError();
        using Damage = export_test::CutShortMovie::Damage;
        if (movie.damage == Damage::damagedRun) {
            // Damage inside the data is found only by decoding it: the length stands.
            EXPECT_NEAR(vm->duration(), export_test::kCutShortSeconds, 0.05);
        } else if (movie.damage == Damage::mendedFragments) {
            // Mended to its last whole fragment: its length is what it holds (the
            // sound may last a little past the last picture).
            auto reader = MediaReader::open(folder_ / "video.mov");
            ASSERT_TRUE(reader.ok());
            EXPECT_NEAR(vm->duration(), (*reader)->durationSeconds(), 0.01);
            EXPECT_GE(vm->duration(), picturesEnd - 0.05);
        } else {
            // The length the editor shows is at most what the pictures last, never
            // what the movie was written with. (The file's index tells it by the
            // pictures' decoding order: up to a few pictures less.)
            EXPECT_LE(vm->duration(), picturesEnd + 0.05);
            EXPECT_GE(vm->duration(), picturesEnd - 0.25);
        }
        // A seek past the pictures shows the last of them.
        vm->seek(vm->duration() - 0.01);
        ASSERT_TRUE(waitUntil([&] { return !vm->player()->currentFrame().isNull(); }));
        vm.reset();
        flushEvents();
    }

    // A movie whose video track holds no picture: the message, not a black preview.
    fs::remove(folder_ / "video.mov");
    media_test::writeMovieWithoutPictures(folder_ / "video.mov");
    auto vm = std::make_unique<EditorViewModel>(folder_);
    ASSERT_TRUE(waitUntil([&] { return vm->videoError().has_value(); }));
    EXPECT_EQ(vm->videoError()->rfind("Could not read the movie file", 0), 0u) << *vm->videoError();
    EXPECT_EQ(vm->duration(), 0);
}

// The time a message names after `words` ("damaged from 0:02.03"); NaN when none.
double namedTime(const std::string& message, const std::string& words) {
    const std::size_t at = message.find(words);
    unsigned minutes = 0, seconds = 0, hundredths = 0;
    if (at == std::string::npos ||
        std::sscanf(message.c_str() + at + words.size(), "%u:%2u.%2u", &minutes, &seconds, &hundredths) != 3)
        return std::numeric_limits<double>::quiet_NaN();
    return minutes * 60 + seconds + hundredths / 100.0;
}

TEST_F(EditorEndToEnd, ADamagedMovieOpensForWhatTheExportWritesAndTheExportWritesNoDamagedPicture) {
    using Outcome = export_test::DamagedMovie::Outcome;
    const fs::path out = folder_.parent_path() / "export.mp4";
    for (const export_test::DamagedMovie& movie : export_test::damagedMovies()) {
        SCOPED_TRACE(movie.name);
        startOver();
        fs::remove(folder_ / "video.mov");
        const double damagedFrom = export_test::writeDamagedMovie(folder_ / "video.mov", movie);
        RecordingMetadata metadata;
        metadata.duration = export_test::kDamagedSeconds;
        metadata.screenWidth = export_test::kWidth;
        metadata.screenHeight = export_test::kHeight;
        writeMetadata(metadata);

        auto vm = std::make_unique<EditorViewModel>(folder_);
        // The length, then where the pictures end (checked after the load).
        ASSERT_TRUE(waitUntil([&] { return vm->player()->videoEnd() || vm->videoError().has_value(); }));
        ASSERT_FALSE(vm->videoError().has_value()) << *vm->videoError();
        const double duration = vm->duration();
        const std::string notice = vm->videoNotice().value_or("");
        // The export of what the editor shows, as the editor holds the trim.
        EditProject project = export_test::plainProject(folder_, export_test::kDamagedFps);
        project.trimState = vm->project().trimState;
        vm.reset();
        flushEvents();

        VideoExportService service(folder_.parent_path() / "export.log");
        fs::remove(out);
        auto result = service.exportProject(project, out, {});
        if (movie.outcome == Outcome::readsToTheDamage) {
            // The timeline ends near the first damaged picture (the sound may last
            // a fragment longer), and the notice names its end.
            // (The capture holds sound back for at most a second; how much it held
            // here depends on the encoder's pace.)
            EXPECT_LE(duration, damagedFrom + 1.5);
            EXPECT_GE(duration, damagedFrom - 0.6);
            EXPECT_EQ(notice.rfind(movie.notice, 0), 0u) << notice;
            EXPECT_NE(notice.find(movieTimeText(duration)), std::string::npos) << notice;
            // The export writes that timeline: every picture the one recorded for
            // its time, up to the last whole one, which stands while the sound lasts.
            ASSERT_TRUE(result.ok()) << result.error().errorDescription();
            const auto frames = export_test::readFrames(out);
            EXPECT_NEAR(double(frames.size()) / export_test::kDamagedFps, duration, 1.5 / export_test::kDamagedFps);
            size_t whole = 0;
            while (whole < frames.size() && frames[whole].index == int(whole)) ++whole;
            EXPECT_GE(double(whole) / export_test::kDamagedFps, std::min(duration, damagedFrom) - 0.6);
            EXPECT_LE(double(whole) / export_test::kDamagedFps, damagedFrom + 0.01);
            for (size_t j = whole; j < frames.size(); ++j) EXPECT_EQ(frames[j].index, int(whole) - 1) << "frame " << j;
            continue;
        }
        // Damage inside the file is found by decoding it: the editor shows it all,
        // and the export fails where it starts, leaving no file.
        EXPECT_NEAR(duration, export_test::kDamagedSeconds, 0.05);
        EXPECT_EQ(notice, "");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, ExportError::Code::videoDamaged);
        const std::string message = result.error().errorDescription();
        const double named = namedTime(message, "damaged from ");
        EXPECT_LE(named, damagedFrom + 0.01) << message;
        EXPECT_GE(named, damagedFrom - 0.35) << message;
        EXPECT_FALSE(fs::exists(out));
        // Trimmed around (past the next key frame), the rest exports as recorded.
        project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), named - 0.05, named + 0.6});
        auto trimmed = service.exportProject(project, out, {});
        ASSERT_TRUE(trimmed.ok()) << trimmed.error().errorDescription();
        const auto frames = export_test::readFrames(out);
        // The pictures before the cut, then those from its end on, one after another.
        const double fps = export_test::kDamagedFps;
        size_t j = 0;
        while (j < frames.size() && frames[j].index == int(j)) ++j;
        EXPECT_NEAR(double(j), (named - 0.05) * fps, 1.5);
        ASSERT_LT(j, frames.size());
        EXPECT_NEAR(frames[j].index, (named + 0.6) * fps, 1.5);
        for (++j; j < frames.size(); ++j) EXPECT_EQ(frames[j].index, frames[j - 1].index + 1) << "frame " << j;
    }
}

// A cursor image description in metadata.json that cannot be read (its hotspot off
// the image included) costs only its image: the editor keeps every event and says
// so, and the export of its project draws the arrow where the captured image would
// be, the click and the key.
TEST_F(EditorEndToEnd, ACursorImageDescriptionThatCannotBeReadCostsTheExportOnlyThatImage) {
    export_test::writeRecording(folder_ / "video.mov", {1.0, 30, {}});
    for (int i : {0, 1}) {
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(QColor(255, 0, 0));
        ASSERT_TRUE(red.save(QString::fromStdString((folder_ / cursorImageFileName(i)).string())));
    }
    const Point at{80, 100};  // from the top-left, in the recording's pixels
    RecordingMetadata metadata;
    metadata.duration = 1.0;
    metadata.screenWidth = export_test::kWidth;
    metadata.screenHeight = export_test::kHeight;
    metadata.cursorImageInfos = {CursorImageInfo{0, 0, 16, 16}, CursorImageInfo{0, 0, 16, 16}};
    for (CursorEventType type : {CursorEventType::move, CursorEventType::leftClick, CursorEventType::keyDown}) {
        CursorEvent event;
        event.timestamp = type == CursorEventType::move ? 0 : 0.3;
        event.x = at.x;
        event.y = at.y;
        event.eventType = type;
        event.cursorImageId = 1;
        if (type == CursorEventType::keyDown) event.keyCharacter = "k";
        metadata.cursorEvents.push_back(event);
    }
    writeMetadata(metadata);
    const Json whole = Json::parse(readText(folder_ / "metadata.json"));

    const fs::path out = folder_.parent_path() / "export.mp4";
    // The export's frame at 0.4 s (the click's ripple and the key shown) with what
    // the editor opened, drawing only what `show` switches on.
    auto exportFrame = [&](const std::function<void(CursorSettings&)>& show, std::string* notice) {
        auto vm = std::make_unique<EditorViewModel>(folder_);
        EXPECT_TRUE(waitUntil([&] { return vm->duration() > 0; }));
        EXPECT_EQ(vm->project().cursorEvents.size(), 3u);
        if (notice) *notice = vm->openingNotice().value_or("");
        EditProject project = export_test::plainProject(folder_, 30);
        project.videoHeight = vm->project().videoHeight;
        project.cursorEvents = vm->project().cursorEvents;
        project.cursorImageInfos = vm->project().cursorImageInfos;
        project.cursorImages = vm->project().cursorImages;
        vm.reset();
        flushEvents();
        project.cursorSettings.cursorStyle = CursorStyle::system;
        project.cursorSettings.cursorSize = 40;
        project.cursorSettings.smoothingPreset = CursorSmoothingPreset::none;
        show(project.cursorSettings);
        VideoExportService service(folder_.parent_path() / "export.log");
        fs::remove(out);
        auto result = service.exportProject(project, out, {});
        EXPECT_TRUE(result.ok()) << result.error().errorDescription();
        auto frames = export_test::readFrames(out);
        EXPECT_EQ(frames.size(), 30u);
        return frames.size() > 12 ? std::move(frames[12].bgra) : VideoFrame();
    };
    // Pixels of `frame` that differ from `plain`, and the red ones among them.
    struct Drawn {
        int changed = 0;
        int red = 0;
    };
    auto drawn = [](const VideoFrame& frame, const VideoFrame& plain) {
        Drawn d;
        for (int y = 0; y < export_test::kHeight; ++y) {
            const uint8_t* p = frame.data() + ptrdiff_t(y) * frame.stride();
            const uint8_t* q = plain.data() + ptrdiff_t(y) * plain.stride();
            for (int x = 0; x < export_test::kWidth; ++x) {
                if (std::abs(p[4 * x + 1] - q[4 * x + 1]) > 40 || std::abs(p[4 * x + 2] - q[4 * x + 2]) > 40)
                    ++d.changed;
                if (p[4 * x + 2] > 180 && p[4 * x + 1] < 80 && p[4 * x + 0] < 80) ++d.red;
            }
        }
        return d;
    };
    const auto nothing = [](CursorSettings& s) { s.showCursor = false; };
    const auto pointer = [](CursorSettings& s) { s.showCursor = true; };
    const auto click = [](CursorSettings& s) { s.showClickEffect = true; };
    const auto keys = [](CursorSettings& s) { s.showKeystrokes = true; };

    // Whole, the captured (red) image is drawn.
    const VideoFrame plain = exportFrame(nothing, nullptr);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_GT(drawn(exportFrame(pointer, nullptr), plain).red, 50);

    struct Case {
        const char* name;
        Json entry;
    };
    const Case cases[] = {
        {"hotspotX a text", Json::parse(R"({"hotspotX":"0","hotspotY":0,"width":16,"height":16})")},
        {"no object", Json(5)},
        // A hotspot off the image: drawn there, the image would lie far from the pointer.
        {"hotspotX 1e10", Json::parse(R"({"hotspotX":1e10,"hotspotY":4,"width":16,"height":16})")},
        {"hotspotX 1e308", Json::parse(R"({"hotspotX":1e308,"hotspotY":4,"width":16,"height":16})")},
        {"hotspotY 1e10", Json::parse(R"({"hotspotX":4,"hotspotY":1e10,"width":16,"height":16})")},
        {"hotspotX -3e9", Json::parse(R"({"hotspotX":-3e9,"hotspotY":4,"width":16,"height":16})")},
        {"hotspotX 5000", Json::parse(R"({"hotspotX":5000,"hotspotY":4,"width":16,"height":16})")},
        {"hotspotY one past the height", Json::parse(R"({"hotspotX":4,"hotspotY":17,"width":16,"height":16})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json damaged = whole;
        damaged["cursorImageInfos"][1] = c.entry;
        writeText(folder_ / "metadata.json", damaged.dump());
        std::string notice;
        const Drawn arrow = drawn(exportFrame(pointer, &notice), plain);
        EXPECT_NE(notice.find("holds 1 pointer shape that could not be read"), std::string::npos) << notice;
        EXPECT_GT(arrow.changed, 50) << "the pointer is drawn";
        EXPECT_EQ(arrow.red, 0) << "as the arrow";
        EXPECT_GT(drawn(exportFrame(click, nullptr), plain).changed, 50) << "the click";
        EXPECT_GT(drawn(exportFrame(keys, nullptr), plain).changed, 50) << "the key";
    }
}

// camera.mov damaged or cut: the editor names where on the timeline its pictures
// stop, and the export (handed the editor's answer, or finding it itself) writes
// the bubble up to there and the recording on without it, and completes.
TEST_F(EditorEndToEnd, ACameraVideoDamagedOrCutShowsTheBubbleUpToWhereItStopsAndTheExportCompletes) {
    using Damage = export_test::DamagedMovie::Damage;
    constexpr int kCameraGrey = 230;
    constexpr double kCameraDelay = 0.3;
    struct Case {
        const char* name;
        Damage damage;
        const char* notice;  // its start
    };
    const Case cases[] = {
        {"cut within a fragment's pictures", Damage::cutInFragmentData, "The camera video ends at "},
        {"garbage from a fragment header on", Damage::garbageFromFragmentHeader, "The camera video ends at "},
        // The H.264 reader refuses the garbled pictures whole: they end the video.
        {"garbage over the pictures before a fragment header", Damage::garbageAcrossFragmentHeader,
         "The camera video ends at "},
    };
    const fs::path out = folder_.parent_path() / "export.mp4";
    export_test::writeRecording(folder_ / "video.mov", {export_test::kDamagedSeconds, 30, {}});
    RecordingMetadata metadata;
    metadata.duration = export_test::kDamagedSeconds;
    metadata.screenWidth = export_test::kWidth;
    metadata.screenHeight = export_test::kHeight;
    metadata.hasCameraRecording = true;
    metadata.cameraStartDelay = kCameraDelay;
    writeMetadata(metadata);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        fs::remove(folder_ / "camera.mov");
        const export_test::DamagedMovie movie{c.name, c.damage, export_test::DamagedMovie::Outcome::readsToTheDamage,
                                              ""};
        // On the recording's clock.
        const double stopsFrom =
            kCameraDelay + export_test::writeDamagedMovie(folder_ / "camera.mov", movie, [](const fs::path& file) {
                export_test::writeFlatCamera(file, export_test::kDamagedSeconds, export_test::kDamagedFps, kCameraGrey);
            });

        auto vm = std::make_unique<EditorViewModel>(folder_);
        ASSERT_TRUE(waitUntil([&] {
            return vm->player()->videoEnd() && (vm->cameraPlayer()->videoEnd() || vm->cameraPlayer()->hasFailed());
        }));
        EXPECT_NEAR(vm->duration(), export_test::kDamagedSeconds, 0.05) << "the camera leaves the timeline whole";
        EXPECT_FALSE(vm->videoNotice());
        const std::string notice = vm->cameraNotice().value_or("");
        EXPECT_EQ(notice.rfind(c.notice, 0), 0u) << notice;
        EXPECT_NE(notice.find("The editor shows the camera, and the export writes it, up to there."), std::string::npos)
            << notice;
        const double named = namedTime(notice, " at ");
        EXPECT_LE(named, stopsFrom + 0.05) << notice;
        EXPECT_GE(named, stopsFrom - 0.6) << notice;
        EXPECT_NEAR(vm->cameraShownUntil(), named, 0.01);

        EditProject project = export_test::plainProject(folder_, 30);
        project.trimState = vm->project().trimState;
        project.cameraStartDelay = kCameraDelay;
        project.cameraSettings.enabled = true;
        project.cameraSettings.sizeFraction = 0.4;
        project.cameraSettings.borderWidth = 0;
        project.cameraSettings.shadowEnabled = false;
        const SourceVideoEnds ends = vm->checkedVideoEnds();
        ASSERT_TRUE(ends.screen && ends.camera);
        vm.reset();
        flushEvents();

        const Rect bubble =
            CameraOverlayRenderer(project.cameraSettings, {export_test::kWidth, export_test::kHeight}).bubbleRect();
        const int cx = int(bubble.midX());
        const int cy = export_test::kHeight - int(bubble.midY());
        for (const bool handed : {true, false}) {
            SCOPED_TRACE(handed ? "the editor's answer" : "the export's own check");
            VideoExportService service(folder_.parent_path() / "export.log");
            VideoExportService::Options options;
            if (handed) options.checkedEnds = ends;
            fs::remove(out);
            auto result = service.exportProject(project, out, {}, options);
            ASSERT_TRUE(result.ok()) << result.error().errorDescription();
            const auto frames = export_test::readFrames(out);
            EXPECT_NEAR(double(frames.size()) / 30, export_test::kDamagedSeconds, 0.05);
            int withBubble = 0;
            int without = 0;
            for (size_t j = 0; j < frames.size(); ++j) {
                const double t = double(j) / 30;
                const int grey = export_test::greyAt(frames[j].bgra, cx, cy);
                if (t > kCameraDelay + 0.05 && t < named - 0.05) {
                    EXPECT_NEAR(grey, kCameraGrey, 12) << "frame " << j << ": the bubble before the camera stops";
                    ++withBubble;
                } else if (t >= named + 0.01) {
                    EXPECT_NEAR(grey, 128, 8) << "frame " << j << ": the screen after the camera stops";
                    ++without;
                }
            }
            EXPECT_GT(withBubble, 10);
            EXPECT_GT(without, 10);
        }
    }
}

}  // namespace
}  // namespace editor_test
