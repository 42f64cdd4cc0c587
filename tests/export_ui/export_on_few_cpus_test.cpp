// The export on a machine with one or two usable CPUs, through the real view model
// and card: while it runs, the main thread keeps turning (its timer ticks, the card
// repaints with the percentage and the time left as they move), and Cancel ends it
// without leaving a file. Each case runs in a child process of this executable
// that is pinned to the CPUs before it starts, so every thread it makes (Qt's
// included) sees only those CPUs; the rest of the suite keeps the machine.

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "../export/export_fixture.h"
#include "../model/temp_home.h"
#include "export_ui/export_overlay_view.h"
#include "export_ui/export_view_model.h"
#include "platform/usable_cpu_count.h"
#include "ui/animation.h"
#include "ui/dark_theme.h"
#include "export_ui_test_support.h"

namespace fs = std::filesystem;
using namespace export_ui_test;

namespace {

constexpr const char* kCpuCountVariable = "OSTRAVAL_TEST_PINNED_CPUS";

// The first `count` CPUs this process may use; empty when it has fewer.
std::optional<cpu_set_t> firstCpus(int count) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (sched_getaffinity(0, sizeof mine, &mine) != 0) return std::nullopt;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    if (taken < count) return std::nullopt;
    return chosen;
}

// What the main thread saw while one export ran.
struct Watched {
    int ticks = 0;   // turns of a 10 ms timer
    int paints = 0;  // paint events of the card
    std::set<double> progress;
    std::set<double> estimates;
};

// Counts the paints of the card while `counting` holds.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(int& paints) : paints_(paints) {}
    bool counting = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (counting && event->type() == QEvent::Paint) ++paints_;
        return QObject::eventFilter(watched, event);
    }

private:
    int& paints_;
};

// The editor's card over its preview, exporting a recording long enough to take a
// few seconds on one CPU.
class PinnedExport {
public:
    PinnedExport() {
        qtTestApp();
        applyDarkTheme(*qApp);
        Animations::setEnabled(false);
        folder_ = home_.root() / "rec";
        out_ = home_.root() / "out";
        fs::create_directories(folder_);
        fs::create_directories(out_);
        export_test::writeRecording(folder_ / "video.mov", {4.0, 30, {}});
        script_ = std::make_shared<ChooserScript>();
        model_ = std::make_unique<ExportViewModel>(std::make_unique<FakeChooser>(script_));
        backdrop_ = std::make_unique<QWidget>();
        backdrop_->resize(640, 400);
        backdrop_->setAutoFillBackground(true);
        card_ = new ExportOverlayView(model_.get(), backdrop_.get());
        backdrop_->show();
    }

    // Composed at 1280 x 720 over a gradient with rounded corners and a shadow, so
    // every frame paints and scales.
    EditProject project() const {
        EditProject p = export_test::plainProject(folder_, 30);
        p.outputSettings.resolution = Size{1280, 720};
        p.appearanceSettings.backgroundStyle = BackgroundStyle::gradient;
        p.appearanceSettings.padding = 60;
        p.appearanceSettings.cornerRadius = 16;
        p.appearanceSettings.shadowEnabled = true;
        return p;
    }

    // Starts an export into `name` and watches the main thread until `until` holds
    // or the export ends.
    Watched exportWatching(const std::string& name, const std::function<bool(const Watched&)>& until) {
        Watched watched;
        PaintCounter counter(watched.paints);
        card_->installEventFilter(&counter);
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (model_->isExporting()) ++watched.ticks;
        });
        const auto note = [&] {
            if (!model_->isExporting()) return;
            watched.progress.insert(model_->progress());
            if (model_->estimatedTimeRemaining()) watched.estimates.insert(*model_->estimatedTimeRemaining());
        };
        QObject::connect(model_.get(), &ExportViewModel::stateChanged, &ticker, note);
        ticker.start(10);
        script_->answer = out_ / name;
        model_->startExport(project());
        counter.counting = true;
        EXPECT_TRUE(waitUntil([&] { return !model_->isExporting() || (until && until(watched)); }));
        counter.counting = false;
        card_->removeEventFilter(&counter);
        return watched;
    }

    std::vector<std::string> outputFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out_)) names.push_back(entry.path().filename().string());
        return names;
    }

    TempHome home_;
    fs::path folder_;
    fs::path out_;
    std::shared_ptr<ChooserScript> script_;
    std::unique_ptr<ExportViewModel> model_;
    std::unique_ptr<QWidget> backdrop_;
    ExportOverlayView* card_ = nullptr;
};

// Run by ExportOnFewCpus below in a child pinned to OSTRAVAL_TEST_PINNED_CPUS CPUs.
TEST(ExportOnFewCpusChild, DISABLED_CardMovesAndCancelEnds) {
    const char* pinned = std::getenv(kCpuCountVariable);
    ASSERT_NE(pinned, nullptr) << "run by ExportOnFewCpus.CardMovesAndCancelEnds";
    ASSERT_EQ(usableCpuCount(), std::atoi(pinned));
    PinnedExport e;

    // A whole export: the card follows it.
    const Watched whole = e.exportWatching("whole.mp4", nullptr);
    std::printf("during the export on %s CPU(s): %d ticks, %d paints, %zu percentages, %zu times left\n", pinned,
                whole.ticks, whole.paints, whole.progress.size(), whole.estimates.size());
    ASSERT_TRUE(e.model_->exportedURL()) << e.model_->error().value_or("no error").toStdString();
    // Each frame posts its fraction: a main thread that keeps turning shows about a
    // hundred of them; one held in a paint shows the first few.
    EXPECT_GE(whole.ticks, 10) << "the main thread's timer stalled during the export";
    EXPECT_GE(whole.progress.size(), 10u) << "the percentage did not move while the export ran";
    EXPECT_GE(whole.estimates.size(), 5u) << "the time left did not move while the export ran";
    EXPECT_GE(whole.paints, 10) << "the card did not repaint while the export ran";

    // Cancel with the card's button a little way in: the export ends, no file stays.
    e.model_->dismiss();
    e.exportWatching("cut.mp4", [](const Watched& w) { return !w.progress.empty() && *w.progress.rbegin() >= 0.1; });
    ASSERT_TRUE(e.model_->isExporting()) << "the export ended before the card showed a tenth of it";
    const auto cancel = e.card_->buttonRect(ExportOverlayView::Button::cancel);
    ASSERT_TRUE(cancel);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(e.card_, Qt::LeftButton, {}, cancel->center().toPoint());
    EXPECT_FALSE(e.model_->isExporting());
    ASSERT_TRUE(waitUntil([&] { return !e.model_->isWindingDown(); }));
    // For the record only: how long the export took to stop on this machine.
    std::printf("export stopped %lld ms after Cancel on %s CPU(s)\n", static_cast<long long>(clock.elapsed()), pinned);
    ASSERT_TRUE(e.model_->error());
    EXPECT_EQ(*e.model_->error(), "Export was cancelled.");
    EXPECT_FALSE(e.model_->exportedURL());
    EXPECT_EQ(e.outputFiles(), std::vector<std::string>{"whole.mp4"});
}

TEST(ExportOnFewCpus, CardMovesAndCancelEnds) {
    qtTestApp();
    for (const int cpus : {1, 2}) {
        SCOPED_TRACE(std::to_string(cpus) + " CPU(s)");
        const std::optional<cpu_set_t> set = firstCpus(cpus);
        if (!set) continue;  // a machine smaller than the case
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kCpuCountVariable, QString::number(cpus));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Pinned between fork and exec: the child's first thread has the mask, and every
        // thread it starts inherits it.
        child.setChildProcessModifier([set = *set] { sched_setaffinity(0, sizeof set, &set); });
        child.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=ExportOnFewCpusChild.*"});
        ASSERT_TRUE(child.waitForStarted(10'000));
        ASSERT_TRUE(child.waitForFinished(static_cast<int>(kTestWaitDeadline.count()) * 3));
        const std::string output = child.readAll().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(child.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        for (const char* note : {"during the export", "export stopped"}) {
            if (const auto at = output.find(note); at != std::string::npos) {
                std::printf("%s\n", output.substr(at, output.find('\n', at) - at).c_str());
            }
        }
    }
}

}  // namespace
