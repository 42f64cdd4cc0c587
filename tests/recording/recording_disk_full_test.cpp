// A recording whose screen file breaks off (the disk fills up, or another write
// error): the controller stops it, keeps what reached the disk and says so, or,
// when not one picture did, leaves no folder behind. Once with an injected writer
// failure, once on a real small file system that fills up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/recording_journal.h"
#include "model/recording_metadata.h"
#include "recording/recording_failure.h"
#include "recording/recording_view_model.h"
#include "../ui/qt_test_app.h"
#include "input_test_support.h"
#include "recording_test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace recording_test;

extern char** environ;

namespace {

// What the controller reported about a take that broke off.
struct BrokenTake {
    bool stopped = false;
    std::optional<fs::path> folder;
    QString notice;
};

bool refreshed(RecordingViewModel& vm) {
    bool finished = false;
    QObject::connect(&vm, &RecordingViewModel::refreshFinished, [&] { finished = true; });
    vm.refreshSources();
    return waitUntil([&] { return finished; }, 30s);
}

// Follows the controller's reports into `take` (which must outlive `vm`).
void follow(RecordingViewModel& vm, BrokenTake& take) {
    QObject::connect(&vm, &RecordingViewModel::stopProblem, [&take](const QString& text) { take.notice = text; });
    QObject::connect(&vm, &RecordingViewModel::recordingStoppedOnFailure,
                     [&take](const std::optional<fs::path>& folder) {
                         take.stopped = true;
                         take.folder = folder;
                     });
}

bool startNow(RecordingViewModel& vm) {
    bool done = false;
    vm.startRecording([&] { done = true; });
    return waitUntil([&] { return done; }, 30s) && vm.isRecording();
}

std::string errorText(int error) { return "Could not write the movie file: " + std::string(std::strerror(error)); }

// Fills the file system of `folder` until no byte more fits; the file stays.
void fillDisk(const fs::path& folder) {
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::vector<char> block(64 * 1024, 'x');
    for (size_t size = block.size(); size > 0;) {
        if (::write(fd, block.data(), size) < 0) {
            if (errno != ENOSPC) break;
            size /= 2;  // the last pages fill with smaller writes
        }
    }
    ::close(fd);
}

}  // namespace

TEST(RecordingOnAFullDisk, FormatsTheKeptLengthAndNamesTheCause) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c : {Case{0, "0:00"}, Case{59.99, "0:59"}, Case{73.4, "1:13"}, Case{3600, "1:00:00"},
                          Case{-1, "0:00"}, Case{std::nan(""), "0:00"}}) {
        EXPECT_EQ(formatKeptLength(c.seconds), c.text) << c.seconds;
    }
    EXPECT_TRUE(isDiskFullMessage(errorText(ENOSPC)));
    EXPECT_TRUE(isDiskFullMessage(errorText(EDQUOT)));
    EXPECT_FALSE(isDiskFullMessage(errorText(EIO)));
    EXPECT_EQ(recordingFailureNotice("The screen recording could not be written.", "/r/one", 0),
              "Nothing was recorded: The screen recording could not be written.");
}

TEST(RecordingOnAFullDisk, ABrokenOffTakeKeepsWhatWasWrittenOrLeavesNoFolder) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    qtTestApp();
    struct Case {
        const char* name;
        int64_t framesBeforeFailure;
        int error;
        bool camera;
    };
    const Case cases[] = {
        {"disk full after a second", 60, ENOSPC, false},
        {"disk full before the first picture", 0, ENOSPC, true},
        {"another write error after a second", 60, EIO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingsFolder recordings;
        RecordingEnvironment environment = testEnvironment(recordings.path());
        const std::string reason = errorText(c.error);
        environment.screenWriteFault = [&c, reason](int64_t written) -> std::optional<std::string> {
            if (written >= c.framesBeforeFailure) return reason;
            return std::nullopt;
        };
        BrokenTake take;
        RecordingViewModel vm(environment);
        follow(vm, take);
        ASSERT_TRUE(refreshed(vm));
        vm.setCameraEnabled(c.camera);
        ASSERT_TRUE(startNow(vm));
        ASSERT_TRUE(waitUntil([&] { return take.stopped; }, 60s));
        EXPECT_FALSE(vm.isRecording());

        if (c.framesBeforeFailure == 0) {
            // Nothing reached the disk: no folder of empty files, a clear word.
            EXPECT_FALSE(take.folder.has_value());
            EXPECT_TRUE(recordings.recordings().empty());
            EXPECT_EQ(take.notice.toStdString(),
                      "Nothing was recorded: the disk holding " + recordings.path().string() + " is full.");
            continue;
        }
        ASSERT_TRUE(take.folder.has_value());
        EXPECT_EQ(recordings.recordings(), std::vector<fs::path>{*take.folder});
        auto metadata = loadRecordingMetadata(*take.folder);
        ASSERT_TRUE(metadata.ok()) << metadata.error();
        EXPECT_FALSE(fs::exists(*take.folder / kRecordingJournalFileName));
        // The metadata's length is the length the kept video holds: at least the
        // pictures written before the failure, at 60 a second at most.
        EXPECT_GE(metadata->duration, 59.0 / 60);
        EXPECT_NEAR(metadata->duration, keptVideoLength(*take.folder / "video.mov"), 1e-3);
        const std::string kept = " The " + formatKeptLength(metadata->duration) + " recorded until then are kept.";
        const std::string expected =
            c.error == ENOSPC ? "The recording stopped because the disk holding " + take.folder->string() + " is full."
                              : "The recording stopped: " + reason + ".";
        EXPECT_EQ(take.notice.toStdString(), expected + kept);
    }
}

// On a small file system of its own (a tmpfs in a private mount namespace, made
// by a child of this test that runs the test again inside it): the disk fills
// during a take, and then is full at the start of the next.
TEST(RecordingOnAFullDisk, ARealDiskThatFillsUp) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    if (const char* mounted = std::getenv("OSTRAVAL_TEST_SMALL_DISK")) {
        qtTestApp();
        const fs::path recordingsPath = fs::path(mounted) / "recordings";
        fs::create_directories(recordingsPath);
        RecordingEnvironment environment = testEnvironment(recordingsPath);
        {
            SCOPED_TRACE("the disk fills during the take");
            BrokenTake take;
            RecordingViewModel vm(environment);
            follow(vm, take);
            ASSERT_TRUE(refreshed(vm));
            ASSERT_TRUE(startNow(vm));
            // A few whole fragments reach the disk before it fills (the movie's
            // header waits for the first).
            ASSERT_TRUE(vm.controller().outputURL().has_value());
            const fs::path movie = *vm.controller().outputURL() / "video.mov";
            ASSERT_TRUE(waitUntil(
                [&] {
                    std::error_code error;
                    return vm.elapsedTime() > 2.5 && fs::file_size(movie, error) > 4096 && !error;
                },
                60s));
            fillDisk(mounted);
            ASSERT_TRUE(waitUntil([&] { return take.stopped; }, 60s)) << "the take never broke off";
            ASSERT_TRUE(take.folder.has_value()) << take.notice.toStdString();
            const double kept = keptVideoLength(*take.folder / "video.mov");
            EXPECT_GT(kept, 1.0);
            EXPECT_EQ(take.notice.toStdString(), "The recording stopped because the disk holding " +
                                                     take.folder->string() + " is full. The " + formatKeptLength(kept) +
                                                     " recorded until then are kept.");
            // The metadata may not fit; the journal then stays for the library's repair.
            EXPECT_TRUE(fs::exists(*take.folder / kRecordingMetadataFileName) ||
                        fs::exists(*take.folder / kRecordingJournalFileName));
            fs::remove_all(*take.folder);
        }
        {
            SCOPED_TRACE("the disk is full at the start");
            fillDisk(mounted);
            BrokenTake take;
            RecordingViewModel vm(environment);
            follow(vm, take);
            ASSERT_TRUE(refreshed(vm));
            bool done = false;
            vm.startRecording([&] { done = true; });
            ASSERT_TRUE(waitUntil([&] { return done; }, 30s));
            ASSERT_TRUE(waitUntil([&] { return take.stopped; }, 60s)) << "the take never broke off";
            EXPECT_FALSE(take.folder.has_value());
            EXPECT_TRUE(fs::is_empty(recordingsPath));
            EXPECT_EQ(take.notice.toStdString(),
                      "Nothing was recorded: the disk holding " + recordingsPath.string() + " is full.");
        }
        return;
    }

    char pattern[] = "/tmp/ostraval-small-disk-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string mountPoint = pattern;
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    environment.push_back("OSTRAVAL_TEST_SMALL_DISK=" + mountPoint);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=RecordingOnAFullDisk.ARealDiskThatFillsUp";
    char* argv[] = {self.data(), filter.data(), nullptr};
    constexpr int kCannotMount = 77;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("ostraval-small-disk", mountPoint.c_str(), "tmpfs", 0, "size=8m") != 0) {
            ::_exit(kCannotMount);
        }
        ::execve(self.c_str(), argv, envp.data());
        ::_exit(kCannotMount);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::rmdir(mountPoint.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "the test on the small disk ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "cannot mount a tmpfs here (needs root and unshare)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the test on the small disk failed (its output is above)";
}
