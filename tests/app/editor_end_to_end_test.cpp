// The editor screen with the real players on a generated recording: play, step,
// add a keyframe and a waypoint, cut, and export through an injected save dialog.
// Needs the test display's sound server (scripts/with-test-display).

#include <gtest/gtest.h>

#include <QTest>

#include "../editor/editor_test_support.h"
#include "../export/export_fixture.h"
#include "../export_ui/export_ui_test_support.h"
#include "../platform/media_probe.h"
#include "app/editor_view.h"
#include "editor/preview_canvas.h"
#include "editor/transport_bar.h"
#include "export_ui/export_overlay_view.h"
#include "export_ui/export_view_model.h"
#include "ui/animation.h"
#include "ui/dark_theme.h"
#include "ui/plain_button.h"

using namespace editor_test;

namespace {

TEST_F(EditorTest, EndToEndPlayStepKeyframeWaypointCutAndExport) {
    applyDarkTheme(qtTestApp());
    constexpr int kFps = 30;
    // This writes a two-second recording at 30 fps.
    export_test::writeRecording(folder_ / "video.mov", {2.0, kFps, {0.2, 1.4}});
    EditProject project = export_test::plainProject(folder_, kFps);
    project.appearanceSettings.padding = 0.05;
    ASSERT_TRUE(project.saveTo(folder_ / "project.json").ok());

    auto script = std::make_shared<export_ui_test::ChooserScript>();
    // The folder name holds a space, so the export must cope with such a path.
    const fs::path file = home_.root() / "Exports with space" / "edited.mp4";
    fs::create_directories(file.parent_path());
    script->answer = file;
    // The fake chooser answers the save dialog with script->answer and counts each time it is
    // asked.
    EditorView view(folder_, {}, std::make_unique<export_ui_test::FakeChooser>(script));
    view.resize(1280, 800);
    view.show();
    EditorViewModel& vm = *view.viewModel();
    // The duration passes 1.9 only once the players have loaded the two-second recording.
    ASSERT_TRUE(waitUntil([&] { return vm.duration() > 1.9; }, std::chrono::seconds(30)));
    // The canvas must have composed and placed its crop before the waypoint click, which aims at
    // its centre.
    ASSERT_TRUE(waitUntil([&] {
        view.canvas()->composeIfNeeded();
        return !view.canvas()->composedImage().isNull() && view.canvas()->placement().crop.width() > 0;
    }));

    // Play, then pause.
    TransportBar* bar = view.transportBar();
    QTest::mouseClick(bar->playButton(), Qt::LeftButton);
    // The wait also ends if playback stops, so a player that halts fails the next check quickly
    // instead of running into the timeout.
    ASSERT_TRUE(waitUntil([&] { return vm.currentTime() > 0.3 || !vm.isPlaying(); }, std::chrono::seconds(20)));
    EXPECT_GT(vm.currentTime(), 0.3);
    QTest::mouseClick(bar->playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !vm.isPlaying(); }));

    // Step forward from 0.5, and back again.
    vm.seek(0.5);
    QTest::mouseClick(bar->stepForwardButton(), Qt::LeftButton);
    flushEvents();
    // The 1e-9 tolerance requires a step to move by exactly kFrameStep.
    EXPECT_NEAR(vm.currentTime(), 0.5 + TransportBar::kFrameStep, 1e-9);
    QTest::mouseClick(bar->stepBackButton(), Qt::LeftButton);
    flushEvents();
    EXPECT_NEAR(vm.currentTime(), 0.5, 1e-9);

    // A keyframe at the playhead, and a waypoint where the canvas's centre shows.
    QTest::mouseClick(bar->keyframeButton(), Qt::LeftButton);
    ASSERT_EQ(vm.project().keyframes.size(), 1u);
    // Selecting the keyframe makes the canvas click below add its waypoint to this keyframe.
    vm.selectKeyframe(vm.project().keyframes[0].id);
    flushEvents();
    view.canvas()->composeIfNeeded();
    QTest::mouseClick(view.canvas(), Qt::LeftButton, {}, view.canvas()->canvasRect().center().toPoint());
    ASSERT_EQ(vm.project().keyframes[0].waypoints.size(), 1u);

    // Cut 0.6 … 1.1 out.
    vm.seek(0.6);
    QTest::mouseClick(bar->cutButton(), Qt::LeftButton);
    vm.seek(1.1);
    QTest::mouseClick(bar->cutButton(), Qt::LeftButton);
    ASSERT_EQ(vm.project().trimState.cutSegments.size(), 1u);
    const double kept = vm.effectiveDuration();
    // 2.0 − 0.5 = 1.5 s is kept.
    EXPECT_NEAR(kept, 1.5, 0.01);

    QTest::mouseClick(bar->exportButton(), Qt::LeftButton);
    EXPECT_EQ(script->asked, 1);
    ExportViewModel& exporter = *view.exportViewModel();
    // Encoding can be slow on a loaded machine, hence three minutes.
    ASSERT_TRUE(waitUntil([&] { return !exporter.isExporting(); }, std::chrono::seconds(180)));
    ASSERT_FALSE(exporter.error().has_value()) << exporter.error()->toStdString();
    EXPECT_EQ(view.exportCard()->content(), ExportOverlayView::Content::complete);
    ASSERT_TRUE(exporter.exportedURL().has_value());
    EXPECT_EQ(*exporter.exportedURL(), file);
    saveGrab(view, "editor", "card_complete");

    const auto streams = media_test::probeStreams(file);
    ASSERT_EQ(streams.size(), 2u);
    // The streams may come in either order, so video and audio are picked by codec_type.
    const auto video = streams[0].at("codec_type") == "video" ? streams[0] : streams[1];
    const auto audio = streams[0].at("codec_type") == "audio" ? streams[0] : streams[1];
    EXPECT_EQ(video.at("codec_name"), "hevc");
    EXPECT_EQ(video.at("codec_tag_string"), "hvc1");
    EXPECT_EQ(audio.at("codec_name"), "aac");
    // Both streams lasting the kept 1.5 s shows that the cut was applied to video and audio alike.
    EXPECT_NEAR(std::stod(video.at("duration")), kept, 0.1);
    EXPECT_NEAR(std::stod(audio.at("duration")), kept, 0.1);
}

// Leaving the editor mid-export: the export goes on without the screen and writes
// its whole file.
TEST_F(EditorTest, LeavingMidExportLetsTheExportFinishItsFile) {
    applyDarkTheme(qtTestApp());
    export_test::writeRecording(folder_ / "video.mov", {3.0, 30, {0.5}});
    ASSERT_TRUE(export_test::plainProject(folder_, 30).saveTo(folder_ / "project.json").ok());
    auto script = std::make_shared<export_ui_test::ChooserScript>();
    const fs::path destination = home_.root() / "exports";
    fs::create_directories(destination);
    script->answer = destination / "left.mp4";
    {
        EditorView view(folder_, {}, std::make_unique<export_ui_test::FakeChooser>(script));
        view.resize(1280, 800);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.viewModel()->duration() > 2.9; }, std::chrono::seconds(30)));
        QTest::mouseClick(view.transportBar()->exportButton(), Qt::LeftButton);
        // Well under way: frames written.
        ExportViewModel& exporter = *view.exportViewModel();
        // Waiting for progress, or for the end, confirms that frames are being written before the
        // screen goes away.
        ASSERT_TRUE(waitUntil([&] { return exporter.progress() > 0 || !exporter.isExporting(); }));
        // The export must still be running when the view is destroyed, or the test would not be
        // leaving mid-export.
        ASSERT_TRUE(exporter.isExporting());
    }
    const fs::path file = destination / "left.mp4";
    // The file appears only after the export has finished without the view, given up to two
    // minutes.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(file); }, std::chrono::seconds(120)));
    const auto streams = media_test::probeStreams(file);
    ASSERT_FALSE(streams.empty());
    const auto video = streams[0].at("codec_type") == "video" ? streams[0] : streams[1];
    // A duration of 3.0 s means the file holds the whole recording, not a cut-off part.
    EXPECT_NEAR(std::stod(video.at("duration")), 3.0, 0.1);
    flushEvents();
}

}  // namespace
