// A child process that holds a named temporary file beside a destination, as a
// save or an export does where the file system makes no files without a name,
// until it is killed. A suite that uses it declares the child's test:
//     TEST(NamedTemporaryChild, DISABLED_HoldsUntilKilled) { holdNamedTemporaryUntilKilled(); }
// and the parent starts that test of its own executable with NamedTemporaryChild.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "model/temporary_file.h"

// Sets the times of `file` (not through a link) `ago` back from now, as if its
// writer had stopped writing then: a sweep takes only temporaries unwritten for
// TemporaryFile::kQuietBeforeStale.
inline void setWrittenAgo(const std::filesystem::path& file,
                          std::chrono::seconds ago = std::chrono::hours(1) + TemporaryFile::kQuietBeforeStale) {
    timespec now{};
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
    const timespec then{now.tv_sec - static_cast<time_t>(ago.count()), now.tv_nsec};
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
}

inline constexpr const char* kHeldTemporaryDestination = "OSTRAVAL_HELD_TEMPORARY_DESTINATION";

// The child: makes the temporary, writes into it, prints its name and waits.
inline void holdNamedTemporaryUntilKilled() {
    const char* destination = std::getenv(kHeldTemporaryDestination);
    ASSERT_TRUE(destination);
    auto file = TemporaryFile::createBeside(destination);
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_EQ(::write((*file)->fd(), "partial", 7), 7);
    std::printf("holding %s\n", (*file)->path().filename().c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(120));  // killed long before; a lost parent lets it end
}

// The parent's side: one child, killed at the latest when this goes.
class NamedTemporaryChild {
public:
    NamedTemporaryChild() = default;
    NamedTemporaryChild(const NamedTemporaryChild&) = delete;
    NamedTemporaryChild& operator=(const NamedTemporaryChild&) = delete;
    ~NamedTemporaryChild() { kill(); }

    // Starts the child over `destination`; the name of the temporary it holds, or
    // empty when it did not get that far.
    std::string start(const std::filesystem::path& destination) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kHeldTemporaryDestination, QString::fromStdString(destination.string()));
        process_.setProcessEnvironment(environment);
        process_.start(
            QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
            {"--gtest_also_run_disabled_tests", "--gtest_filter=NamedTemporaryChild.DISABLED_HoldsUntilKilled"});
        if (!process_.waitForStarted(10'000)) return {};
        QByteArray said;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Past the test framework's own lines, up to the end of the child's.
        while (said.indexOf("holding ") < 0 || said.indexOf('\n', said.indexOf("holding ")) < 0) {
            if (process_.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the child holds no temporary: " << said.toStdString()
                              << process_.readAllStandardError().toStdString();
                return {};
            }
            process_.waitForReadyRead(20);
            said += process_.readAllStandardOutput();
        }
        const int from = said.indexOf("holding ") + 8;
        return said.mid(from, said.indexOf('\n', from) - from).toStdString();
    }
    // SIGKILL: nothing of the child runs after it.
    void kill() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(30'000);
    }

private:
    QProcess process_;
};
