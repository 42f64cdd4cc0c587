/*
 * Tests for InputMonitoringService's probe: it launches a helper process, reads the lines the
 * helper writes, and treats a ready status line as the grant. While a helper is running, a poll
 * watches it. A ready line ends the poll, and a poll that sees the helper die clears the grant and
 * reaps the process. Fake helpers are shell scripts from ScratchFolder, and the URL opener is
 * replaced so that opened help pages are only recorded.
 */
#include "recording/input_monitoring_service.h"

#include "input_test_support.h"
#include "../ui/qt_test_app.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

class InputMonitoringProbe : public ::testing::Test {
protected:
    void SetUp() override {
        qtTestApp();
        // Opened URLs are recorded instead of being shown, so the settings test can count them.
        probe.setUrlOpener([this](const QUrl& url) { openedUrls.push_back(url); });
    }

    // Members are destroyed in reverse order, so the probe and its helper go before the scratch
    // folder holding the script is removed.
    ScratchFolder scratch;
    InputMonitoringService probe;
    std::vector<QUrl> openedUrls;
};

TEST_F(InputMonitoringProbe, ReadyLineOfTheRealHelperGrantsAndEndsThePoll) {
    if (!hasTestDisplay()) GTEST_SKIP() << "needs an X display (scripts/with-test-display)";
    probe.setHelperPath(builtHelperPath());
    probe.startProbe();
    const int pid = probe.helperPID();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(probe.isPolling());
    // While the helper is alive, a second startProbe keeps the same process, so the pid must not
    // change.
    probe.startProbe();  // the helper lives: no second one
    EXPECT_EQ(probe.helperPID(), pid);

    ASSERT_TRUE(waitUntil([&] { return probe.isGranted(); }));
    EXPECT_FALSE(probe.isPolling());

    probe.stop();
    EXPECT_EQ(probe.helperPID(), 0);
    // processIsGone checks /proc, so this also proves stop reaped the child and did not just
    // signal it.
    EXPECT_TRUE(processIsGone(pid)) << "the probe helper remains after stop";
    EXPECT_TRUE(probe.isGranted()) << "stop keeps the grant";
}

TEST_F(InputMonitoringProbe, ReadyAndKeyLineInOneReadGrant) {
    probe.setHelperPath(
        scratch.script("helper", R"(printf '{"status":"ready"}\n{"t":1.0,"c":"a","m":null}\n'; exec sleep 60)"));
    probe.startProbe();
    EXPECT_TRUE(waitUntil([&] { return probe.isGranted(); }));
    EXPECT_FALSE(probe.isPolling());
}

TEST_F(InputMonitoringProbe, HelperKilledWhilePollingIsNoticedByThePoll) {
    probe.setHelperPath(scratch.script("helper", "exec sleep 60"));  // never ready
    probe.startProbe();
    const int pid = probe.helperPID();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(probe.isPolling());
    // The grant is forced while polling runs, so the poll, not a ready line, must be what revokes
    // it.
    probe.setGranted(true);  // as if its ready line had come, with the poll still running

    processEventsFor(100ms);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // The next poll notices (how soon depends on the machine's load; the wait is generous).
    ASSERT_TRUE(waitUntil([&] { return probe.helperPID() == 0; }, 30s));
    EXPECT_FALSE(probe.isGranted());
    EXPECT_TRUE(processIsGone(pid)) << "the dead helper was not reaped";
    EXPECT_TRUE(probe.isPolling()) << "the poll keeps ticking";

    // With the old helper gone, startProbe launches a fresh one with a new pid.
    probe.startProbe();
    EXPECT_GT(probe.helperPID(), 0);
    EXPECT_NE(probe.helperPID(), pid);
}

TEST_F(InputMonitoringProbe, HelperDyingAfterTheGrantLeavesItGranted) {
    probe.setHelperPath(scratch.script("helper", R"(printf '{"status":"ready"}\n'; exec sleep 60)"));
    probe.startProbe();
    const int pid = probe.helperPID();
    ASSERT_TRUE(waitUntil([&] { return probe.isGranted(); }));
    kill(pid, SIGKILL);
    // The ready line already ended the poll, so waiting past a full poll interval shows that
    // nothing clears the grant.
    processEventsFor(std::chrono::milliseconds(InputMonitoringService::kPollIntervalMs) + 300ms);
    EXPECT_TRUE(probe.isGranted());
    // stop still reaps the killed helper.
    probe.stop();
    EXPECT_TRUE(processIsGone(pid));
}

TEST_F(InputMonitoringProbe, MissingOrBrokenHelperStartsNothing) {
    for (const std::optional<std::string>& path :
         {std::optional<std::string>(), std::optional<std::string>((scratch.path() / "missing").string())}) {
        probe.setHelperPath(path);
        probe.startProbe();
        EXPECT_EQ(probe.helperPID(), 0);
        EXPECT_FALSE(probe.isPolling());
        EXPECT_FALSE(probe.isGranted());
    }
}

TEST_F(InputMonitoringProbe, SettingsShowTheKeyCaptureHelpAndPollUnlessGranted) {
    const QUrl help = InputMonitoringService::keyCaptureHelpUrl();
    // The help URL can be empty, and then no page is opened in either call.
    const std::size_t expectedOpens = help.isEmpty() ? 0 : 1;
    if (!help.isEmpty()) {
        EXPECT_TRUE(help.isLocalFile());
        EXPECT_TRUE(help.toLocalFile().endsWith("README.md"));
        EXPECT_EQ(help.fragment(), "key-capture");
    }

    probe.setGranted(true);
    // When the grant is already held, opening the settings shows the help without starting a poll.
    probe.openInputMonitoringSettings();
    EXPECT_EQ(openedUrls.size(), expectedOpens);
    EXPECT_FALSE(probe.isPolling());

    probe.setGranted(false);
    // When the grant is not held, the same call also starts polling until stop.
    probe.openInputMonitoringSettings();
    EXPECT_EQ(openedUrls.size(), 2 * expectedOpens);
    EXPECT_TRUE(probe.isPolling());
    probe.stop();
    EXPECT_FALSE(probe.isPolling());
}

}  // namespace

// The help pages come from the README installed beside the program, from the copy
// every build folder keeps at the same place, or else from the source folder,
// wherever the build folder lies.
TEST_F(InputMonitoringProbe, ReadmeIsFoundInstalledInAnyBuildFolderOrInTheSources) {
    namespace fs = std::filesystem;
    const fs::path installed = scratch.path() / "prefix";
    fs::create_directories(installed / "bin");
    fs::create_directories(installed / "share/doc/ostraval");
    // Only the installed prefix gets a README under share/doc/ostraval; elsewhere/bin has none,
    // which forces the search back to the source folder.
    std::ofstream(installed / "share/doc/ostraval/README.md") << "# Ostraval\n";
    fs::create_directories(scratch.path() / "elsewhere/bin");
    const struct {
        const char* name;
        fs::path programFolder;
        fs::path readme;
    } cases[] = {
        {"installed", installed / "bin", installed / "share/doc/ostraval/README.md"},
        {"this build folder", OSTRAVAL_BIN_DIR, fs::path(OSTRAVAL_BUILD_DIR) / "share/doc/ostraval/README.md"},
        {"a program with no README beside it", scratch.path() / "elsewhere/bin",
         fs::path(OSTRAVAL_TEST_FIXTURES) / "../../README.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url = InputMonitoringService::readmeSectionUrlFrom(QString::fromStdString(c.programFolder.string()),
                                                                      QStringLiteral("key-capture"));
        ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        // The URL's path must match the canonical form, so a path with ".." in the third case must
        // be resolved to the real README.
        EXPECT_EQ(fs::path(url.toLocalFile().toStdString()), fs::canonical(c.readme));
        EXPECT_EQ(url.fragment(), "key-capture");
    }
}
