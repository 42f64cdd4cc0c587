// The editor on real media players: a recording with a camera opens, plays across
// a cut to the out point and stops there; the edits are autosaved while it is open
// and the last one is kept when it closes. Runs with the test display's sound
// server (or without one).
#include <QPointer>
#include <QImage>

#include "../export/cut_short_movies.h"
#include "../export/export_fixture.h"
#include "editor_test_support.h"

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
        ASSERT_TRUE(waitUntil([&] { return vm->duration() > 0 || vm->videoError().has_value(); }));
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

}  // namespace
}  // namespace editor_test
