#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QImage>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "app/library/thumbnail_generator.h"
#include "app/library/thumbnail_loader.h"
#include "library_fixture.h"
#include "library_media_fixture.h"
#include "../ui/qt_test_app.h"

namespace fs = std::filesystem;
using namespace library_test;

namespace {

int indexIn(const QImage& image) {
    const QImage bgra = image.convertToFormat(QImage::Format_ARGB32);
    return media_test::readIndexPattern(bgra.constBits(), int(bgra.bytesPerLine()), 0, 0, bgra.width(), bgra.height());
}

// A generator whose calls wait until released, counting how many run at once.
class GatedGenerator {
public:
    QImage operator()(const fs::path& folder) {
        std::unique_lock lock(mutex_);
        calls_.push_back(folder.filename().string());
        maxConcurrent_ = std::max(maxConcurrent_, ++running_);
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_ || released_ > 0; });
        if (!open_) --released_;
        --running_;
        if (failing_.count(folder.filename().string())) return {};
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void releaseOne() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    void failFor(const std::string& name) {
        std::lock_guard lock(mutex_);
        failing_.insert(name);
    }
    void succeedFor(const std::string& name) {
        std::lock_guard lock(mutex_);
        failing_.erase(name);
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int maxConcurrent() {
        std::lock_guard lock(mutex_);
        return maxConcurrent_;
    }
    int running() {
        std::lock_guard lock(mutex_);
        return running_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int released_ = 0;
    int running_ = 0;
    int maxConcurrent_ = 0;
    std::vector<std::string> calls_;
    std::set<std::string> failing_;
};

std::vector<fs::path> folders(std::initializer_list<const char*> names) {
    std::vector<fs::path> out;
    for (const char* name : names) out.push_back(fs::path("/recordings") / name);
    return out;
}

}  // namespace

TEST(LibraryThumbnail, FrameAtHalfASecondFittedAndNeverEnlarged) {
    TempFolder temp;
    struct Case {
        const char* name;
        int width, height, fps, frames;
        QSize size;
        int index;
    };
    const Case cases[] = {
        {"small", 320, 180, 30, 30, {320, 180}, 15},
        {"large", 1280, 720, 10, 8, {640, 360}, 5},
        {"portrait", 360, 1280, 10, 8, {180, 640}, 5},
        {"short", 320, 180, 30, 6, {320, 180}, 5},  // ends before 0.5 s: its last frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = temp.root() / c.name;
        fs::create_directories(folder);
        writeIndexVideo(folder / "video.mov", c.width, c.height, c.fps, c.frames);
        const QImage image = generateThumbnail(folder);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(indexIn(image), c.index);
    }
}

TEST(LibraryThumbnail, TurnedAsTheDisplayMatrixSays) {
    TempFolder temp;
    writeIndexVideo(temp.root() / "upright.mov", 320, 180, 30, 30);
    const fs::path folder = temp.root() / "turned";
    fs::create_directories(folder);
    copyWithRotation(temp.root() / "upright.mov", folder / "video.mov", 90);

    const QImage image = generateThumbnail(folder);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(180, 320));
    // Turned a quarter clockwise: the pattern's top rows now run down the right side,
    // and turning the picture back gives the frame's number.
    const QImage bgra = image.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qGray(bgra.pixel(10, 160)), qGray(bgra.pixel(100, 160)));  // left: mid grey, like the middle
    EXPECT_EQ(indexIn(image.transformed(QTransform().rotate(-90))), 15);
}

TEST(LibraryThumbnail, FallsBackToTheFirstFrameWhenHalfASecondCannotBeMade) {
    // Packets from the tenth on are junk: the stream breaks off after a third of a
    // second. A short stretch of damaged packets is skipped (the last good picture
    // before 0.5 s stands in, as in the player); a stretch longer than the reader
    // skips fails the 0.5 s frame, and the first frame is shown.
    struct Case {
        const char* name;
        int frames;
        int index;
    };
    const Case cases[] = {
        {"short", 30, 12},  // 20 damaged packets: the frame at 0.4 s
        {"long", 90, 0},    // 80 damaged packets: frame 0
    };
    TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = temp.root() / c.name;
        fs::create_directories(folder);
        writeIndexVideo(folder / "video.mov", 320, 180, 30, c.frames);
        damagePacketsFrom(folder / "video.mov", 10);
        const QImage image = generateThumbnail(folder);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(indexIn(image), c.index);
    }
}

TEST(LibraryThumbnail, UnreadableVideoGivesNone) {
    TempFolder temp;
    const fs::path text = makeRecording(temp.root(), "text");  // video.mov holds text
    const fs::path missing = temp.root() / "missing";          // no video.mov at all
    fs::create_directories(missing);
    for (const fs::path& folder : {text, missing}) {
        SCOPED_TRACE(folder.filename().string());
        EXPECT_TRUE(generateThumbnail(folder).isNull());
    }
}

TEST(LibraryThumbnailLoader, OneFrameAtATimeInListOrderSkippingCached) {
    qtTestApp();
    GatedGenerator generator;
    ThumbnailLoader loader([&](const fs::path& f) { return generator(f); });
    loader.setMaxHeight(24);
    generator.open();
    loader.loadThumbnails(folders({"c", "a", "b"}));
    ASSERT_TRUE(waitUntil([&] { return !loader.isRunning(); }));
    EXPECT_EQ(generator.calls(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(generator.maxConcurrent(), 1);
    ASSERT_NE(loader.thumbnail("/recordings/a"), nullptr);
    EXPECT_EQ(loader.thumbnail("/recordings/a")->size(), QSize(32, 24));  // kept at the card's height

    // A later run with one more folder makes only that one.
    loader.loadThumbnails(folders({"d", "c", "a", "b"}));
    ASSERT_TRUE(waitUntil([&] { return !loader.isRunning(); }));
    EXPECT_EQ(generator.calls(), (std::vector<std::string>{"c", "a", "b", "d"}));
    EXPECT_EQ(loader.count(), 4);
}

TEST(LibraryThumbnailLoader, AFailedFrameKeepsThePlaceholderAndIsRetriedNextRun) {
    qtTestApp();
    GatedGenerator generator;
    generator.failFor("bad");
    generator.open();
    ThumbnailLoader loader([&](const fs::path& f) { return generator(f); });
    loader.loadThumbnails(folders({"bad", "good"}));
    ASSERT_TRUE(waitUntil([&] { return !loader.isRunning(); }));
    EXPECT_EQ(loader.thumbnail("/recordings/bad"), nullptr);
    EXPECT_NE(loader.thumbnail("/recordings/good"), nullptr);

    generator.succeedFor("bad");
    loader.loadThumbnails(folders({"bad", "good"}));
    ASSERT_TRUE(waitUntil([&] { return !loader.isRunning(); }));
    EXPECT_EQ(generator.calls(), (std::vector<std::string>{"bad", "good", "bad"}));
    EXPECT_NE(loader.thumbnail("/recordings/bad"), nullptr);
}

TEST(LibraryThumbnailLoader, PicturesOfFoldersNoLongerListedAreDropped) {
    qtTestApp();
    GatedGenerator generator;
    ThumbnailLoader loader([&](const fs::path& f) { return generator(f); });
    loader.loadThumbnails(folders({"a", "b"}));
    generator.releaseOne();  // a
    ASSERT_TRUE(waitUntil([&] { return loader.thumbnail("/recordings/a") != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return generator.running() == 1; }));  // b is being made

    // A reload lists "a" under a new name and no longer lists b.
    loader.keepOnly(folders({"renamed"}));
    EXPECT_EQ(loader.thumbnail("/recordings/a"), nullptr);
    generator.releaseOne();  // b arrives for a folder that is gone
    ASSERT_TRUE(waitUntil([&] { return !loader.isRunning(); }));
    EXPECT_EQ(loader.thumbnail("/recordings/b"), nullptr);
    EXPECT_EQ(loader.count(), 0);
}

TEST(LibraryThumbnailLoader, DestroyedMidRunLeavesTheDecodeToFinishAlone) {
    qtTestApp();
    GatedGenerator generator;
    auto loader = std::make_unique<ThumbnailLoader>([&](const fs::path& f) { return generator(f); });
    loader->loadThumbnails(folders({"a", "b", "c"}));
    ASSERT_TRUE(waitUntil([&] { return generator.running() == 1; }));
    loader.reset();
    generator.open();
    QThreadPool::globalInstance()->waitForDone();
    processEventsFor(std::chrono::milliseconds(50));  // let posted events run
    EXPECT_EQ(generator.calls(), (std::vector<std::string>{"a"}));
}
