#include "platform/process/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../support/temporary_folder.h"
#include "../ui/qt_test_app.h"

namespace {

using namespace std::chrono_literals;

// A scratch folder with executable scripts, removed at the end.
class ChildProcessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.empty()) << temporary_.error(); }

    std::string script(const std::string& name, const std::string& body) {
        const std::string path = (folder_ / name).string();
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0700);
        return path;
    }

    // Everything the child writes until end of file (or the timeout).
    static std::string readAll(int fd, std::chrono::milliseconds timeout = 10s) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char chunk[4096];
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got <= 0) break;
            text.append(chunk, static_cast<std::size_t>(got));
        }
        return text;
    }

    // Gone for good: no process, or a zombie that is not ours to reap any more.
    static bool isGone(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        if (!stat) return true;
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z' &&
               waitpid(pid, nullptr, WNOHANG) < 0;
    }

    TemporaryFolder temporary_{"ostraval-child"};
    const std::filesystem::path folder_ = temporary_.path();
};

TEST_F(ChildProcessTest, ChildGetsOnlyItsStandardStreamsAndTheOutputPipe) {
    // A descriptor the parent opened without close-on-exec must not reach the child.
    const std::string marker = (folder_ / "marker").string();
    const int leaky = open(marker.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(leaky, 0);
    const std::string path = script("fds", "echo argv0=$0 args=$#\nfor f in /proc/$$/fd/*; do readlink $f; done");

    auto spawned = ChildProcess::spawnWithOutputPipe(path);
    ASSERT_TRUE(spawned.ok()) << spawned.error();
    EXPECT_GT(spawned->process.pid(), 0);
    EXPECT_TRUE(fcntl(spawned->output.get(), F_GETFD) & FD_CLOEXEC);
    const std::string output = readAll(spawned->output.get());
    close(leaky);

    EXPECT_NE(output.find("argv0=" + path + " args=0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("pipe:"), std::string::npos) << output;
    EXPECT_EQ(output.find(marker), std::string::npos) << output;
    EXPECT_EQ(output.find("socket:"), std::string::npos) << output;
}

void countSignal(int) {}

// The child must start with default dispositions and no blocked signal (also
// for signals the parent ignores), and leave the parent's handlers, ignored
// signals and mask as they were.
TEST_F(ChildProcessTest, ChildStartsWithDefaultSignalsAndLeavesTheParentsAlone) {
    struct sigaction handler {};
    handler.sa_handler = countSignal;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldUsr1 {
    }, oldPipe{};
    ASSERT_EQ(sigaction(SIGUSR1, &handler, &oldUsr1), 0);
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &oldPipe), 0);
    sigset_t blocked, oldMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &oldMask), 0);

    // The shell becomes grep, which reads its own status: the mask and ignored
    // signals it shows are the ones the child started with, whatever the shell
    // blocks around its own forks.
    auto spawned =
        ChildProcess::spawnWithOutputPipe(script("signals", "exec grep -E '^Sig(Blk|Ign)' /proc/self/status"));
    std::string output;
    if (spawned.ok()) output = readAll(spawned->output.get());

    struct sigaction usr1 {
    }, pipe{};
    sigaction(SIGUSR1, nullptr, &usr1);
    sigaction(SIGPIPE, nullptr, &pipe);
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, &oldMask, &mask);
    sigaction(SIGUSR1, &oldUsr1, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);

    ASSERT_TRUE(spawned.ok()) << spawned.error();
    EXPECT_NE(output.find("SigBlk:\t0000000000000000"), std::string::npos) << output;
    // glibc's own two signals (32 and 33, which no program can use) are the only
    // ones posix_spawn leaves ignored.
    const std::size_t ignoredAt = output.find("SigIgn:\t");
    ASSERT_NE(ignoredAt, std::string::npos) << output;
    const unsigned long long ignored = std::stoull(output.substr(ignoredAt + 8, 16), nullptr, 16);
    EXPECT_EQ(ignored & ~((1ull << 31) | (1ull << 32)), 0u) << output;
    EXPECT_EQ(usr1.sa_handler, &countSignal);
    EXPECT_EQ(pipe.sa_handler, SIG_IGN);
    EXPECT_TRUE(sigismember(&mask, SIGUSR2));
    EXPECT_FALSE(sigismember(&mask, SIGUSR1));
}

TEST_F(ChildProcessTest, ExitedChildIsReapedAndNeverSignalledAgain) {
    auto spawned = ChildProcess::spawnWithOutputPipe(script("quick", "exit 0"));
    ASSERT_TRUE(spawned.ok()) << spawned.error();
    const pid_t pid = spawned->process.pid();
    readAll(spawned->output.get());  // end of file: the child has exited
    pollUntil([&] { return !spawned->process.isRunning(); }, 5s);
    EXPECT_FALSE(spawned->process.isRunning());
    EXPECT_EQ(spawned->process.pid(), 0);
    EXPECT_TRUE(isGone(pid)) << "a zombie remains";
    spawned->process.terminate();  // nothing to signal any more
    EXPECT_EQ(spawned->process.pid(), 0);
}

TEST_F(ChildProcessTest, TerminateWaitsForTheChild) {
    auto spawned = ChildProcess::spawnWithOutputPipe(script("sleeper", "exec sleep 60"));
    ASSERT_TRUE(spawned.ok()) << spawned.error();
    const pid_t pid = spawned->process.pid();
    EXPECT_TRUE(spawned->process.isRunning());
    spawned->process.terminate();
    EXPECT_EQ(spawned->process.pid(), 0);
    EXPECT_TRUE(isGone(pid));

    // A child that ignores SIGTERM is killed after the grace time.
    auto stubborn =
        ChildProcess::spawnWithOutputPipe(script("stubborn", "trap '' TERM\necho up\nwhile :; do sleep 1; done"));
    ASSERT_TRUE(stubborn.ok()) << stubborn.error();
    const pid_t stubbornPid = stubborn->process.pid();
    char up[3] = {};
    ASSERT_EQ(read(stubborn->output.get(), up, 3), 3);  // its trap is in place
    stubborn->process.terminate(200ms);
    EXPECT_TRUE(isGone(stubbornPid));
}

TEST_F(ChildProcessTest, MissingOrNonExecutableProgramFailsWithTheSystemMessage) {
    const std::string plain = (folder_ / "plain").string();
    std::ofstream(plain) << "not a program\n";
    chmod(plain.c_str(), 0600);
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {(folder_ / "missing").string(), "No such file or directory"},
        {plain, "Permission denied"},
    };
    for (const Case& c : cases) {
        auto spawned = ChildProcess::spawnWithOutputPipe(c.path);
        ASSERT_FALSE(spawned.ok()) << c.path;
        EXPECT_NE(spawned.error().find(c.message), std::string::npos) << spawned.error();
    }
}

}  // namespace
