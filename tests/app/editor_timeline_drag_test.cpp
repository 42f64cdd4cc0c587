// A real pointer drag of the timeline's out handle in the editor on the test display.
// The tests of this suite run offscreen, so the editor runs in a child: this test
// binary again, on xcb, running only EditorWindowForDrag. The child opens the editor
// on a generated recording and reports, from the timeline's layout, where on the
// screen the out handle and the keyframe track lie; the parent drags the handle with
// xdotool and waits for project.json to hold the out point where it was dropped.
// Needs the test display and its sound server (scripts/with-test-display).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "../editor/editor_test_support.h"
#include "../export/export_fixture.h"
#include "../model/temp_home.h"
#include "../ui/save_grab.h"
#include "app/editor_view.h"
#include "editor_panels/timeline_layout.h"
#include "editor_panels/timeline_view.h"
#include "model/edit_project.h"
#include "ui/dark_theme.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kFolderVariable[] = "OSTRAVAL_DRAG_TEST_FOLDER";
constexpr char kLayoutFileName[] = "drag-layout.txt";
constexpr char kStopFileName[] = "drag-stop";

// Where the child's editor shows the out handle and the keyframe track (screen pixels).
struct ScreenLayout {
    int handleX = 0, handleY = 0;
    int trackLeft = 0, trackWidth = 0;
    double duration = 0;
};

std::optional<ScreenLayout> readLayout(const fs::path& file) {
    std::ifstream in(file);
    ScreenLayout layout;
    if (!(in >> layout.handleX >> layout.handleY >> layout.trackLeft >> layout.trackWidth >> layout.duration)) {
        return std::nullopt;
    }
    return layout;
}

bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::optional<double> savedOutPoint(const fs::path& folder) {
    const auto project = EditProject::load(folder);
    return project ? project->trimState.outPoint : std::nullopt;
}

}  // namespace

// The child's part: the editor on the folder the parent names, shown on xcb.
TEST(EditorTimelineDrag, EditorWindowForDrag) {
    const QString folderText = qEnvironmentVariable(kFolderVariable);
    if (folderText.isEmpty()) GTEST_SKIP() << "run by EditorTimelineDrag.PointerDragOfOutHandleIsSaved";
    const fs::path folder = folderText.toStdString();
    applyDarkTheme(qtTestApp());

    EditorView view(folder);
    view.resize(1280, 800);
    view.move(0, 0);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    TimelineView* timeline = view.timeline();
    ASSERT_TRUE(waitUntil([&] { return view.viewModel()->duration() > 0 && timeline->values().duration > 0; }, 60s));
    flushEvents();

    // Where the handle and the track lie on the screen. Under load the window may
    // still be settling when the player loads (late layouts, the inspector's width),
    // so the layout is reported once it has held for half a second.
    const auto screenLayout = [&] {
        const QRectF track = timeline->keyframeTrackRect();
        const timeline::TimeAxis axis(timeline->values().duration, timeline->trackWidth());
        const timeline::TrimGeometry trim = timeline::trimGeometry(timeline->values().trimState, axis, track.height(),
                                                                   timeline->constants(), false, false);
        const QPoint handle = timeline->mapToGlobal(trim.outHit.translated(track.topLeft()).center().toPoint());
        const QPoint trackOrigin = timeline->mapToGlobal(track.topLeft().toPoint());
        return std::tuple(handle, trackOrigin, qRound(timeline->trackWidth()));
    };
    auto settled = screenLayout();
    int steadySamples = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            QTest::qWait(100);
            const auto now = screenLayout();
            steadySamples = now == settled ? steadySamples + 1 : 0;
            settled = now;
            return steadySamples >= 5;
        },
        60s));
    const auto [handle, trackOrigin, trackWidth] = settled;
    {
        std::ofstream out(folder.parent_path() / (std::string(kLayoutFileName) + ".part"));
        out << handle.x() << ' ' << handle.y() << ' ' << trackOrigin.x() << ' ' << trackWidth << ' '
            << timeline->values().duration << '\n';
    }
    fs::rename(folder.parent_path() / (std::string(kLayoutFileName) + ".part"), folder.parent_path() / kLayoutFileName);

    // Shown until the parent has seen the saved out point.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(folder.parent_path() / kStopFileName); }, 300s));
    flushEvents();
    saveGrab(view, "editor", "timeline_out_dragged");
}

TEST(EditorTimelineDrag, PointerDragOfOutHandleIsSaved) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the test display (scripts/with-test-display)";
    if (!qEnvironmentVariableIsEmpty(kFolderVariable)) GTEST_SKIP() << "the child runs only the editor";
    qtTestApp();
    TempHome home;
    const fs::path folder = home.recordings() / "Recording_2026-01-01_10-00-00";
    fs::create_directories(folder);
    constexpr int kFps = 30;
    export_test::writeRecording(folder / "video.mov", {3.0, kFps, {0.5}});
    ASSERT_TRUE(export_test::plainProject(folder, kFps).saveTo(folder / "project.json").ok());
    ASSERT_FALSE(savedOutPoint(folder).has_value());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kFolderVariable), QString::fromStdString(folder.string()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=EditorTimelineDrag.EditorWindowForDrag")});
    ASSERT_TRUE(child.waitForStarted(10000));
    struct StopChild {
        QProcess& child;
        fs::path stopFile;
        ~StopChild() {
            std::ofstream stop(stopFile);
            stop.close();
            if (!child.waitForFinished(60000)) {
                child.kill();
                child.waitForFinished(10000);
            }
        }
    } stopChild{child, home.recordings() / kStopFileName};

    std::optional<ScreenLayout> layout;
    ASSERT_TRUE(waitUntil(
        [&] {
            layout = readLayout(home.recordings() / kLayoutFileName);
            return layout.has_value() || child.state() == QProcess::NotRunning;
        },
        120s));
    ASSERT_TRUE(layout.has_value()) << "the editor did not come up";
    ASSERT_GT(layout->trackWidth, 100);
    ASSERT_NEAR(layout->duration, 3.0, 0.1);

    // Drop at 60 % of the track, in steps, as a hand would.
    const int dropX = layout->trackLeft + layout->trackWidth * 6 / 10;
    const double expected = layout->duration * (dropX - layout->trackLeft) / layout->trackWidth;
    const QString y = QString::number(layout->handleY);
    QStringList drag{QStringLiteral("mousemove"),
                     QString::number(layout->handleX),
                     y,
                     QStringLiteral("sleep"),
                     QStringLiteral("0.2"),
                     QStringLiteral("mousedown"),
                     QStringLiteral("1")};
    for (int step = 1; step <= 8; ++step) {
        const int x = layout->handleX + (dropX - layout->handleX) * step / 8;
        drag << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove") << QString::number(x)
             << y;
    }
    drag << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup") << QStringLiteral("1");
    ASSERT_TRUE(xdotool(drag));

    // One pixel of the track is duration / width seconds; allow two.
    const double tolerance = 2.0 * layout->duration / layout->trackWidth;
    std::optional<double> saved;
    const bool arrived = waitUntil(
        [&] {
            saved = savedOutPoint(folder);
            return saved && std::abs(*saved - expected) <= tolerance;
        },
        60s);
    ASSERT_TRUE(arrived) << "project.json's out point: " << (saved ? std::to_string(*saved) : "none") << ", dropped at "
                         << expected;
    EXPECT_EQ(EditProject::load(folder)->trimState.inPoint, 0);

    // The child leaves cleanly (its sanitizers found nothing).
    std::ofstream(home.recordings() / kStopFileName).close();
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}
