// Damaged and hostile recording folders through everything that reads one: the
// library's listing and thumbnail, the editor screen's opening (real players) and
// an export of what the editor opened. Each row of kRows damages a healthy
// recording; a child process (this test binary again, see HostileFolderChild)
// runs the readers on it under a 1 GB address-space ceiling and reports one line
// per reader. The row passes when the child ends by itself within a generous
// deadline, within the memory ceiling, and its report says what the row expects.
//
// Adding a row: a name, a function that damages the folder (helpers below), and
// the phrases the report must hold, e.g. {"export: failed", "not a regular file"}.
// The report's lines are
//   listing: listed, duration <s>  |  listing: not listed
//   thumbnail: picture <w>x<h>     |  thumbnail: none
//   editor: video <duration> s <w>x<h>, <n> events, <k> keyframes, <c> cuts, longest key label <bytes>
//                                  |  editor: video failed: <text>
//   export: written, <s> s         |  export: failed: <text>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/editor_view.h"
#include "app/library/recording_folders.h"
#include "app/library/thumbnail_generator.h"
#include "editor/editor_view_model.h"
#include "export/video_export_service.h"
#include "library_fixture.h"
#include "library_media_fixture.h"
#include "model/edit_project.h"
#include "model/recording_metadata.h"
#include "platform/media/media_reader.h"
#include "shell_test_support.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kVideoWidth = 320;
constexpr int kVideoHeight = 180;
constexpr int kVideoFps = 30;
constexpr int kVideoFrames = 60;  // 2 s
constexpr rlim_t kMemoryCeiling = rlim_t(1) << 30;
constexpr auto kDeadline = std::chrono::minutes(5);
constexpr auto kStageDeadline = std::chrono::minutes(2);

// --- building and damaging folders ---

// A healthy recording: a 2 s movie, metadata with a few events and one cursor image.
void makeHealthyRecording(const fs::path& folder) {
    fs::create_directories(folder);
    library_test::writeIndexVideo(folder / "video.mov", kVideoWidth, kVideoHeight, kVideoFps, kVideoFrames);
    RecordingMetadata metadata;
    metadata.startDate = 8e8;
    metadata.duration = double(kVideoFrames) / kVideoFps;
    metadata.screenWidth = kVideoWidth;
    metadata.screenHeight = kVideoHeight;
    for (int i = 0; i < 20; ++i) {
        metadata.cursorEvents.push_back({i * 0.1, 10.0 + i, 20.0 + i,
                                         i == 10 ? CursorEventType::leftClick : CursorEventType::move, 0, std::nullopt,
                                         std::nullopt});
    }
    metadata.cursorImageInfos.push_back({1, 1, 16, 16});
    ASSERT_TRUE(saveRecordingMetadata(metadata, folder).ok());
    QImage cursor(16, 16, QImage::Format_ARGB32);
    cursor.fill(Qt::white);
    ASSERT_TRUE(cursor.save(QString::fromStdString((folder / "cursor_0.png").string()), "PNG"));
}

void replaceWithFifo(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << file;
}

void replaceWithLink(const fs::path& file, const fs::path& target) {
    std::error_code ignored;
    fs::remove(file, ignored);
    fs::create_symlink(target, file);
}

// metadata.json of `events` events spread over the movie, written as the
// recorder writes it (compact, keys in order).
void writeManyEvents(const fs::path& folder, int events) {
    std::ofstream out(folder / "metadata.json", std::ios::binary | std::ios::trunc);
    out << R"({"startDate":800000000,"duration":2,"screenWidth":320,"screenHeight":180,"cursorEvents":[)";
    char line[160];
    const double step = 2.0 / events;
    for (int i = 0; i < events; ++i) {
        const int n = std::snprintf(
            line, sizeof line, R"(%s{"timestamp":%.6f,"x":%d,"y":%d,"eventType":"%s","cursorImageId":0})",
            i == 0 ? "" : ",", i * step, 10 + i % 300, 10 + i % 160, i % 1000 == 999 ? "leftClick" : "move");
        out.write(line, n);
    }
    out << R"(],"cursorImageInfos":[{"hotspotX":1,"hotspotY":1,"width":16,"height":16}],)"
        << R"("hasCameraRecording":false,"hasAudioRecording":false,"cameraStartDelay":0})";
    ASSERT_TRUE(out.good());
}

// Makes the movie's header claim a picture of width × height: the sample
// description of its video track (and the track header) say so; the coded
// pictures stay small, so only a reader that believes the header is fooled.
void claimPictureSize(const fs::path& movie, int width, int height) {
    std::string bytes = readText(movie);
    const auto put16 = [&](size_t at, int value) {
        bytes[at] = char((value >> 8) & 0xFF);
        bytes[at + 1] = char(value & 0xFF);
    };
    bool patched = false;
    for (const char* entry : {"hvc1", "hev1", "avc1"}) {
        for (size_t at = bytes.find(entry); at != std::string::npos; at = bytes.find(entry, at + 4)) {
            // A visual sample entry: size, type, 6 reserved, data reference index,
            // 16 bytes of pre-defined and reserved, then width and height.
            if (at < 4) continue;
            put16(at - 4 + 32, width);
            put16(at - 4 + 34, height);
            patched = true;
        }
    }
    const size_t tkhd = bytes.find("tkhd");
    ASSERT_NE(tkhd, std::string::npos);
    const size_t version = tkhd + 4;
    const size_t sizeAt = version + (bytes[version] == 1 ? 88 : 76);  // 16.16 width, height
    put16(sizeAt, width);
    put16(sizeAt + 4, height);
    ASSERT_TRUE(patched) << "no video sample entry in " << movie;
    writeText(movie, bytes);
}

// project.json of the healthy project with `change` applied, written through the
// model; `cutSegmentsText`, when given, stands in for the cut list (a list too long
// to build as a document).
void writeProject(const fs::path& folder, const std::function<void(EditProject&)>& change,
                  const std::string& cutSegmentsText = {}) {
    EditProject project;
    project.recordingPath = folder;
    change(project);
    std::string text = toJson(project).dump();
    if (!cutSegmentsText.empty()) {
        const std::string empty = R"("cutSegments":[])";
        const size_t at = text.find(empty);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, empty.size(), R"("cutSegments":)" + cutSegmentsText);
    }
    writeText(folder / "project.json", text);
}

std::string uuidText(int64_t n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012llX", static_cast<unsigned long long>(n));
    return text;
}

// A million cuts: one real cut of 0.5 to 1.5 s, then slivers of a microsecond
// every two microseconds, far shorter than a frame.
void writeMillionCuts(const fs::path& folder) {
    std::string cuts = "[";
    cuts.reserve(90'000'000);
    char line[160];
    for (int i = 0; i < 1'000'000; ++i) {
        const double start = i == 0 ? 0.5 : i * 2e-6;
        const double end = i == 0 ? 1.5 : start + 1e-6;
        const int n = std::snprintf(line, sizeof line, R"(%s{"id":"%s","start":%.9f,"end":%.9f})", i ? "," : "",
                                    uuidText(i).c_str(), start, end);
        cuts.append(line, n);
    }
    cuts += "]";
    writeProject(
        folder, [](EditProject&) {}, cuts);
}

ZoomKeyframe zoomSpan(double start, double end) {
    ZoomKeyframe k;
    k.timestamp = start;
    k.endTime = end;
    k.rect = Rect(0, 0, 160, 90);
    return k;
}

// Healthy metadata with one more event: a key press at 1 s whose label is `label`.
void addKeyPress(const fs::path& folder, std::string label) {
    auto metadata = loadRecordingMetadata(folder);
    ASSERT_TRUE(metadata.ok());
    CursorEvent key{1.0, 50, 50, CursorEventType::keyDown, 0, std::move(label), std::nullopt};
    metadata->cursorEvents.push_back(std::move(key));
    ASSERT_TRUE(saveRecordingMetadata(*metadata, folder).ok());
}

// Events every 0.1 s for a minute over a 2 s movie.
void addEventsPastTheEnd(const fs::path& folder) {
    auto metadata = loadRecordingMetadata(folder);
    ASSERT_TRUE(metadata.ok());
    metadata->cursorEvents.clear();
    for (int i = 0; i < 600; ++i) {
        metadata->cursorEvents.push_back({i * 0.1, 10.0 + i % 300, 20.0 + i % 160,
                                          i % 10 == 5 ? CursorEventType::leftClick : CursorEventType::move, 0,
                                          std::nullopt, std::nullopt});
    }
    ASSERT_TRUE(saveRecordingMetadata(*metadata, folder).ok());
}

// --- the table ---

struct HostileRow {
    const char* name;
    std::function<void(const fs::path& folder)> damage;
    std::vector<std::string> mustSay;  // phrases the child's report must hold
};

// ctest names the row, not its bytes.
void PrintTo(const HostileRow& row, std::ostream* out) { *out << row.name; }

const std::vector<HostileRow>& rows() {
    static const std::vector<HostileRow> table = {
        {"Healthy",
         [](const fs::path&) {},
         {"listing: listed, duration 2", "thumbnail: picture 320x180", "editor: video 2", "20 events",
          "export: written"}},
        {"FifoMetadata",
         [](const fs::path& f) { replaceWithFifo(f / "metadata.json"); },
         {"listing: listed, duration 0", "editor: video 2", "0 events", "export: written"}},
        {"FifoProject",
         [](const fs::path& f) { replaceWithFifo(f / "project.json"); },
         {"listing: listed, duration 2", "editor: video 2", "20 events", "export: written"}},
        {"FifoCursorImage",
         [](const fs::path& f) { replaceWithFifo(f / "cursor_0.png"); },
         {"listing: listed", "editor: video 2", "20 events", "export: written"}},
        {"FifoVideo",
         [](const fs::path& f) { replaceWithFifo(f / "video.mov"); },
         {"listing: not listed", "thumbnail: none", "editor: video failed", "is not a regular file (it is a FIFO)",
          "export: failed"}},
        {"FifoCamera",
         [](const fs::path& f) {
             replaceWithFifo(f / "camera.mov");
             auto metadata = loadRecordingMetadata(f);
             ASSERT_TRUE(metadata.ok());
             metadata->hasCameraRecording = true;
             ASSERT_TRUE(saveRecordingMetadata(*metadata, f).ok());
         },
         {"listing: listed", "editor: video 2"}},
        {"DevZeroMetadata",
         [](const fs::path& f) { replaceWithLink(f / "metadata.json", "/dev/zero"); },
         {"listing: listed, duration 0", "editor: video 2", "0 events", "export: written"}},
        {"DevZeroProject",
         [](const fs::path& f) { replaceWithLink(f / "project.json", "/dev/zero"); },
         {"editor: video 2", "20 events", "export: written"}},
        {"DeviceLinkVideo",
         [](const fs::path& f) { replaceWithLink(f / "video.mov", "/dev/zero"); },
         {"listing: not listed", "thumbnail: none", "editor: video failed", "it is a character device",
          "export: failed"}},
        {"LinkToRegularVideo",
         [](const fs::path& f) {
             fs::rename(f / "video.mov", f / "elsewhere.mov");
             fs::create_symlink(f / "elsewhere.mov", f / "video.mov");
         },
         {"listing: listed, duration 2", "thumbnail: picture 320x180", "editor: video 2", "export: written"}},
        {"UnclosedNesting",
         [](const fs::path& f) {
             const std::string nesting(50 << 20, '[');
             writeText(f / "metadata.json", R"({"cursorEvents":)" + nesting);
             writeText(f / "project.json", nesting);
         },
         {"listing: listed, duration 0", "editor: video 2", "0 events", "export: written"}},
        {"TwoMillionEvents",
         [](const fs::path& f) { writeManyEvents(f, 2'000'000); },
         {"listing: listed, duration 2", "editor: video 2", "2000000 events", "export: written"}},
        {"HugePicture",
         [](const fs::path& f) { claimPictureSize(f / "video.mov", 16128, 16128); },
         {"listing: listed", "thumbnail: none", "editor: video failed", "16128 × 16128", "export: failed",
          "larger than 8192"}},
        {"TrimPastTheEnd",
         [](const fs::path& f) {
             writeProject(f, [](EditProject& p) {
                 p.trimState.inPoint = -5;
                 p.trimState.outPoint = 1e6;
             });
         },
         {"listing: listed, duration 2", "editor: video 2", "0 cuts", "export: written, 2 s"}},
        {"TrimBeforeTheStart",
         [](const fs::path& f) {
             writeProject(f, [](EditProject& p) {
                 p.trimState.inPoint = -5;
                 p.trimState.outPoint = -1;
             });
         },
         {"editor: video 2", "export: failed: Nothing to export: the trim keeps no video."}},
        {"MillionCuts",
         [](const fs::path& f) { writeMillionCuts(f); },
         {"listing: listed, duration 2", "editor: video 2", ", 1 cuts", "export: written, 1 s"}},
        {"HundredThousandKeyframes",
         [](const fs::path& f) {
             writeProject(f, [](EditProject& p) {
                 for (int i = 0; i < 100'000; ++i) p.keyframes.push_back(zoomSpan(i * 2e-5, i * 2e-5 + 1e-5));
             });
         },
         {"editor: video 2", "10000 keyframes", "export: written, 2 s"}},
        {"TenMegabyteLabel",
         [](const fs::path& f) {
             addKeyPress(f, std::string(10 << 20, 'W'));
             writeProject(f, [](EditProject& p) { p.cursorSettings.showKeystrokes = true; });
         },
         {"editor: video 2", "21 events", "longest key label 32", "export: written, 2 s"}},
        {"EventsPastTheEnd",
         [](const fs::path& f) {
             addEventsPastTheEnd(f);
             writeProject(f, [](EditProject& p) {
                 p.keyframes = {zoomSpan(0.5, 1), zoomSpan(1.5, 30), zoomSpan(5, 8), zoomSpan(40, 60)};
             });
         },
         {"listing: listed, duration 2", "editor: video 2", "2 keyframes", "export: written, 2 s"}},
    };
    return table;
}

// --- the child: runs every reader on one folder and reports ---

void report(const std::string& line) { std::cout << line << std::endl; }

// The child's peak address space so far (what the ceiling counts), after a stage.
void reportPeakAddressSpace(const char* stage) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmPeak:", 0) == 0) {
            std::istringstream fields(line.substr(7));
            long kib = 0;
            fields >> kib;
            report(std::string("  peak address space after ") + stage + ": " + std::to_string(kib / 1024) + " MiB");
        }
    }
}

void runListing(const fs::path& folder) {
    const auto listed = listRecordingFolders(folder.parent_path());
    for (const ListedRecording& item : listed) {
        if (item.url == folder) {
            std::ostringstream text;
            text << "listing: listed, duration " << item.duration;
            report(text.str());
            return;
        }
    }
    report("listing: not listed");
}

void runThumbnail(const fs::path& folder) {
    const QImage picture = generateThumbnail(folder);
    report(picture.isNull()
               ? std::string("thumbnail: none")
               : "thumbnail: picture " + std::to_string(picture.width()) + "x" + std::to_string(picture.height()));
}

// Opens the editor screen with its real players as the application does, waits
// for the video to load or fail, paints the screen, and returns the project.
EditProject runEditor(const fs::path& folder) {
    auto view = std::make_unique<EditorView>(folder);
    view->resize(1280, 800);
    view->show();
    EditorViewModel* model = view->viewModel();
    std::optional<std::string> failure;
    QObject::connect(model->player(), &MediaPlayer::failed,
                     [&failure](const MediaError& error) { failure = error.message; });
    const bool settled = waitUntil([&] { return failure.has_value() || model->player()->isLoaded(); }, kStageDeadline);
    (void)view->grab();  // one whole paint of every panel
    const EditProject& project = model->project();
    if (failure) {
        report("editor: video failed: " + *failure);
    } else if (!settled) {
        report("editor: video neither loaded nor failed");
    } else {
        std::ostringstream text;
        size_t longestLabel = 0;
        for (const CursorEvent& event : project.cursorEvents) {
            if (event.keyCharacter) longestLabel = std::max(longestLabel, event.keyCharacter->size());
        }
        text << "editor: video " << model->duration() << " s " << model->videoSize().width << "x"
             << model->videoSize().height << ", " << project.cursorEvents.size() << " events, "
             << project.keyframes.size() << " keyframes, " << project.trimState.cutSegments.size()
             << " cuts, longest key label " << longestLabel;
        report(text.str());
    }
    EditProject copy = project;
    view.reset();
    flushEvents();
    return copy;
}

void runExport(EditProject project, const fs::path& output) {
    project.outputSettings.resolution = {320, 180};
    project.outputSettings.autoAspectRatio = false;
    VideoExportService service;
    VideoExportService::Options options;
    options.encoderPreset = "ultrafast";
    auto result = service.exportProject(
        std::move(project), output, [](double) {}, options);
    if (!result.ok()) {
        report("export: failed: " + result.error().errorDescription());
        return;
    }
    auto written = MediaReader::open(output);
    if (!written.ok()) {
        report("export: written but unreadable: " + written.error().message);
        return;
    }
    std::ostringstream text;
    text << "export: written, " << (*written)->durationSeconds() << " s";
    report(text.str());
}

// --- the parent: spawns the child and holds it to the deadline ---

struct ChildOutcome {
    bool finished = false;
    int status = 0;
    long maxRssKiB = 0;
    std::string report;
};

// The child keeps what the program writes of its own (the settings, the export's
// log in the recordings folder) in `home`.
ChildOutcome runChild(const std::string& row, const fs::path& folder, const fs::path& output, const fs::path& home) {
    const fs::path reportFile = output.parent_path() / "report.txt";
    std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_filter=HostileFolderChild.RunsEveryReader"};
    std::vector<std::string> environment;
    const auto passedOn = [](std::string_view variable) {
        for (std::string_view left : {"OSTRAVAL_HOSTILE_", "GTEST_", "HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=",
                                      "XDG_DATA_HOME=", "XDG_STATE_HOME="})
            if (variable.starts_with(left)) return false;
        return true;
    };
    for (char** e = environ; *e; ++e) {
        if (passedOn(*e)) environment.emplace_back(*e);
    }
    environment.push_back("HOME=" + home.string());
    environment.push_back("OSTRAVAL_HOSTILE_ROW=" + row);
    environment.push_back("OSTRAVAL_HOSTILE_FOLDER=" + folder.string());
    environment.push_back("OSTRAVAL_HOSTILE_OUTPUT=" + output.string());
    // Each malloc arena reserves 64 MB of address space; a handful is plenty.
    environment.push_back("MALLOC_ARENA_MAX=2");
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, reportFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildOutcome outcome;
    if (spawned != 0) {
        outcome.report = std::string("spawn failed: ") + std::strerror(spawned);
        return outcome;
    }
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    rusage usage{};
    for (;;) {
        const pid_t done = ::wait4(pid, &outcome.status, WNOHANG, &usage);
        if (done == pid) {
            outcome.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &outcome.status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    outcome.maxRssKiB = usage.ru_maxrss;
    outcome.report = readText(reportFile);
    return outcome;
}

bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

class HostileFolders : public ::testing::TestWithParam<HostileRow> {};

}  // namespace

TEST_P(HostileFolders, EveryReaderEndsWithAClearOutcome) {
    const HostileRow& row = GetParam();
    library_test::TempFolder temp;
    const fs::path recordings = temp.root() / "recordings";
    const fs::path folder = recordings / "Recording_hostile";
    makeHealthyRecording(folder);
    if (HasFatalFailure()) return;
    row.damage(folder);
    if (HasFatalFailure()) return;
    const fs::path work = temp.root() / "work";
    fs::create_directories(work);

    const fs::path home = temp.root() / "home";
    fs::create_directories(home);

    const ChildOutcome outcome = runChild(row.name, folder, work / "export.mp4", home);
    SCOPED_TRACE("report of the child:\n" + outcome.report);
    ASSERT_TRUE(outcome.finished) << row.name << ": the readers did not end within " << kDeadline.count()
                                  << " min (a hang)";
    ASSERT_TRUE(WIFEXITED(outcome.status)) << row.name << ": the child died of signal " << WTERMSIG(outcome.status)
                                           << " (a memory ceiling of 1 GB is in force outside sanitizer builds)";
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0) << row.name;
    // Under AddressSanitizer no address-space ceiling can hold (its shadow alone
    // reserves terabytes); the peak of resident memory stands in for it there.
    if (underAddressSanitizer()) {
        EXPECT_LE(outcome.maxRssKiB, long(kMemoryCeiling / 1024) * 2) << row.name << ": peak resident KiB";
    }
    for (const std::string& phrase : row.mustSay) {
        EXPECT_NE(outcome.report.find(phrase), std::string::npos)
            << row.name << ": the report lacks \"" << phrase << "\"";
    }
    std::cout << row.name << ": peak resident " << outcome.maxRssKiB / 1024 << " MiB\n" << outcome.report;
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileFolders, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<HostileRow>& info) { return std::string(info.param.name); });

// The child side of HostileFolders: runs only when spawned by it.
TEST(HostileFolderChild, RunsEveryReader) {
    const char* folderText = std::getenv("OSTRAVAL_HOSTILE_FOLDER");
    const char* outputText = std::getenv("OSTRAVAL_HOSTILE_OUTPUT");
    if (!folderText || !outputText) GTEST_SKIP() << "runs as the child of HostileFolders";
    if (!underAddressSanitizer()) {
        const rlimit ceiling{kMemoryCeiling, kMemoryCeiling};
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &ceiling), 0);
    }
    qtTestApp();
    const fs::path folder = folderText;
    runListing(folder);
    reportPeakAddressSpace("listing");
    runThumbnail(folder);
    reportPeakAddressSpace("thumbnail");
    EditProject project = runEditor(folder);
    reportPeakAddressSpace("editor");
    runExport(std::move(project), outputText);
    reportPeakAddressSpace("export");
}
