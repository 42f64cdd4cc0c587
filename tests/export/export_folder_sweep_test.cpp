// An export beside another program's transfer into the same folder: rsync writes
// its file in flight under a hidden name of the same shape as a temporary of ours
// (".big.mp4.laQ7cH") and takes no lock on it. The export's sweep of what killed
// exports left must not take it, even when the transfer stalls for long.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "../model/named_temporary_child.h"
#include "export/video_export_service.h"
#include "export_fixture.h"

using namespace export_test;
using namespace std::chrono_literals;

extern char** environ;

namespace {

constexpr const char* kRsync = "/usr/bin/rsync";

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A process started in a process group of its own, so that the whole of it (rsync
// runs as two or three processes) can be stopped and resumed; killed with its
// group if it is still there when this goes.
class ProcessGroup {
public:
    explicit ProcessGroup(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (::posix_spawn(&pid_, argv[0], nullptr, &attributes, argv.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
    }
    ~ProcessGroup() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        ::kill(-pid_, SIGCONT);
        ::waitpid(pid_, nullptr, 0);
    }
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;

    bool isStarted() const { return pid_ > 0; }
    bool signal(int number) const { return ::kill(-pid_, number) == 0; }
    // The exit status, once it ended; -1 for an end by a signal.
    int wait() {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (ended < 0 || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

private:
    pid_t pid_ = -1;
};

}  // namespace

TEST_F(ExportTest, AnotherProgramsTransferIntoTheFolderSurvivesAnExport) {
    if (::access(kRsync, X_OK) != 0) GTEST_SKIP() << kRsync << " is not installed";
    writeRecording(recording() / "video.mov", {1.0, 30, {}});
    fs::create_directories(dir_ / "incoming");
    const fs::path source = dir_ / "incoming" / "big.mp4";
    {
        std::string bytes(512 << 10, '\0');
        std::mt19937 random(7);
        for (char& byte : bytes) byte = static_cast<char>(random());
        std::ofstream(source, std::ios::binary) << bytes;
    }

    // 100 kB a second: the half megabyte is in flight for five seconds, unless stalled.
    ProcessGroup rsync({kRsync, "--bwlimit=100", source.string(), (dir_ / "out").string() + "/"});
    ASSERT_TRUE(rsync.isStarted());
    std::string inFlight;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (inFlight.empty() && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : strayOutputFiles("")) {
            if (name.rfind(".big.mp4.", 0) == 0) inFlight = name;
        }
        if (inFlight.empty()) std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(inFlight.empty()) << "rsync wrote no file in flight: "
                                   << ::testing::PrintToString(strayOutputFiles(""));
    // The transfer stalls (a slow link, a suspended laptop) for longer than any
    // quiet time: only its name tells the sweep that it is no temporary of ours.
    ASSERT_TRUE(rsync.signal(SIGSTOP));
    setWrittenAgo(out(inFlight));

    VideoExportService service(logFile());
    ASSERT_TRUE(service.exportProject(plainProject(recording(), 30), out(), {}).ok());
    EXPECT_TRUE(fs::exists(out(inFlight))) << "the file in flight is left to its writer";

    ASSERT_TRUE(rsync.signal(SIGCONT));
    EXPECT_EQ(rsync.wait(), 0) << "rsync finishes its transfer";
    EXPECT_TRUE(fileBytes(out("big.mp4")) == fileBytes(source)) << "the file arrives whole";
    EXPECT_TRUE(fs::exists(out())) << "and so does the export";
}
