#include "recording/cursor_tracking_service.h"
#include "recording/helper_output_reader.h"
#include "recording/input_monitoring_service.h"
#include "recording/keystroke_helper_process.h"
#include "recording/keystroke_line.h"

#include "input_test_support.h"
#include "../ui/qt_test_app.h"

#include "platform/host_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

TEST(KeystrokeLine, ParsesKeyLines) {
    struct Case {
        const char* name;
        std::string line;
        std::optional<KeystrokeLine> expected;
    } cases[] = {
        {"modifiers null", R"({"t":818965160.5,"c":"a","m":null})", KeystrokeLine{"a", std::nullopt}},
        {"modifiers number", R"({"t":1.0,"c":"A","m":131072})", KeystrokeLine{"A", 131072u}},
        {"modifiers sum", R"({"t":1.0,"c":"A","m":1179648})", KeystrokeLine{"A", 1179648u}},
        {"modifiers zero", R"({"t":1.0,"c":"a","m":0})", KeystrokeLine{"a", 0u}},
        {"modifiers missing", R"({"t":1.0,"c":"a"})", KeystrokeLine{"a", std::nullopt}},
        {"modifiers text", R"({"t":1.0,"c":"a","m":"131072"})", KeystrokeLine{"a", std::nullopt}},
        {"modifiers negative", R"({"t":1.0,"c":"a","m":-1})", KeystrokeLine{"a", std::nullopt}},
        {"modifiers fraction", R"({"t":1.0,"c":"a","m":1.5})", KeystrokeLine{"a", std::nullopt}},
        {"modifiers boolean", R"({"t":1.0,"c":"a","m":true})", KeystrokeLine{"a", std::nullopt}},
        {"escaped quote and backslash", R"({"t":1.0,"c":"\"\\","m":null})", KeystrokeLine{"\"\\", std::nullopt}},
        {"escaped control", R"({"t":1.0,"c":"a\u000d\n","m":null})", KeystrokeLine{"a\r\n", std::nullopt}},
        {"non-Latin and arrow", R"({"t":1.0,"c":"ж←","m":null})", KeystrokeLine{"ж←", std::nullopt}},
        {"time of another type still counts", R"({"t":"x","c":"a","m":null})", KeystrokeLine{"a", std::nullopt}},
        {"keys in another order", R"({"m":262144,"c":"q","t":2})", KeystrokeLine{"q", 262144u}},
        {"missing t", R"({"c":"a","m":null})", std::nullopt},
        {"c a number", R"({"t":1.0,"c":5,"m":null})", std::nullopt},
        {"c null", R"({"t":1.0,"c":null,"m":null})", std::nullopt},
        {"c missing", R"({"t":1.0,"m":null})", std::nullopt},
        {"not an object", R"(["t","c"])", std::nullopt},
        {"cut off", R"({"t":1.0,"c":"a)", std::nullopt},
        {"fragment", R"(,"m":null})", std::nullopt},
        {"not UTF-8", "{\"t\":1.0,\"c\":\"\xff\",\"m\":null}", std::nullopt},
        {"ready line", R"({"status":"ready"})", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<KeystrokeLine> parsed = parseKeystrokeLine(c.line);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.name;
        if (!parsed) continue;
        EXPECT_EQ(parsed->text, c.expected->text) << c.name;
        EXPECT_EQ(parsed->modifiers, c.expected->modifiers) << c.name;
    }
}

TEST(KeystrokeLine, RecognisesTheReadyLine) {
    EXPECT_TRUE(isHelperReadyLine(R"({"status":"ready"})"));
    EXPECT_TRUE(isHelperReadyLine(R"( {"status" : "ready"} )"));
    EXPECT_FALSE(isHelperReadyLine(R"({"status":"waiting"})"));
    EXPECT_FALSE(isHelperReadyLine(R"({"t":1.0,"c":"\"ready\"","m":null})"));  // a typed text is no ready line
    EXPECT_FALSE(isHelperReadyLine(R"({"status":"ready")"));
}

TEST(LineBuffer, JoinsLinesAcrossReads) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        std::string pending;
    } cases[] = {
        {"two lines in one read", {"a\nb\n"}, {"a", "b"}, ""},
        {"line split across reads", {"{\"t\":1.0,", "\"c\":\"a\"}\n"}, {"{\"t\":1.0,\"c\":\"a\"}"}, ""},
        {"UTF-8 character split across reads", {"\xd0", "\xb6\n"}, {"ж"}, ""},
        {"line feed alone in a read", {"abc", "\n", "d"}, {"abc"}, "d"},
        {"empty lines kept as empty", {"\n\nx\n"}, {"", "", "x"}, ""},
        {"unfinished line waits", {"a\nbc"}, {"a"}, "bc"},
    };
    for (const Case& c : cases) {
        LineBuffer buffer;
        std::vector<std::string> lines;
        for (const std::string& chunk : c.chunks)
            for (std::string& line : buffer.append(chunk)) lines.push_back(std::move(line));
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(buffer.pending(), c.pending) << c.name;
    }
}

TEST(LineBuffer, DropsAnOverlongLineAndResumesAfterIt) {
    LineBuffer buffer;
    const std::string huge(LineBuffer::kMaxLineBytes / 2 + 1, 'x');
    EXPECT_TRUE(buffer.append(huge).empty());
    EXPECT_TRUE(buffer.append(huge).empty());  // now over the limit: dropped
    EXPECT_TRUE(buffer.pending().empty());
    EXPECT_EQ(buffer.append(huge + "\nnext\n"), std::vector<std::string>{"next"});
}

// A pipe whose read end a HelperOutputReader watches.
struct ReaderOnPipe {
    ReaderOnPipe() {
        qtTestApp();
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        writeEnd = fds[1];
        reader = std::make_unique<HelperOutputReader>(UniqueFd(fds[0]),
                                                      [this](std::string_view line) { lines.emplace_back(line); });
    }
    ~ReaderOnPipe() {
        if (writeEnd >= 0) close(writeEnd);
    }
    void send(std::string_view bytes) { ASSERT_EQ(write(writeEnd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    int writeEnd = -1;
    std::vector<std::string> lines;
    std::unique_ptr<HelperOutputReader> reader;
};

TEST(HelperOutputReader, DeliversWholeLinesAndStopsAtEndOfFile) {
    ReaderOnPipe pipe;
    pipe.send("{\"status\":\"ready\"}\n{\"t\":1.0,\"c\":\"a\",\"m\":null}\n{\"t\":2.0,\"c\":\"\xd0");
    ASSERT_TRUE(waitUntil([&] { return pipe.lines.size() == 2; }));
    pipe.send("\xb6\",\"m\":null}\n");
    ASSERT_TRUE(waitUntil([&] { return pipe.lines.size() == 3; }));
    EXPECT_EQ(pipe.lines[2], "{\"t\":2.0,\"c\":\"ж\",\"m\":null}");

    close(pipe.writeEnd);
    pipe.writeEnd = -1;
    EXPECT_TRUE(waitUntil([&] { return !pipe.reader->isWatching(); }));
}

TEST(HelperOutputReader, HandlerMayDestroyTheReader) {
    qtTestApp();
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    std::unique_ptr<HelperOutputReader> reader;
    int calls = 0;
    reader = std::make_unique<HelperOutputReader>(UniqueFd(fds[0]), [&](std::string_view) {
        ++calls;
        reader.reset();
    });
    ASSERT_EQ(write(fds[1], "a\nb\nc\n", 6), 6);
    EXPECT_TRUE(waitUntil([&] { return !reader; }));
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 1);
    close(fds[1]);
}

TEST(HelperPath, ResolvesBesideTheExecutableOnly) {
    ScratchFolder scratch;
    const auto bin = scratch.path() / "bin";
    const auto libexec = scratch.path() / "libexec" / "ostraval";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(libexec);
    const auto app = bin / "Ostraval";

    EXPECT_EQ(helperExecutablePathFor(app), std::nullopt);
    const std::string installed = scratch.script("libexec/ostraval/ZumiKeys", "exit 0");
    EXPECT_EQ(helperExecutablePathFor(app), installed);
    const std::string beside = scratch.script("bin/ZumiKeys", "exit 0");
    EXPECT_EQ(helperExecutablePathFor(app), beside);
    chmod(beside.c_str(), 0600);  // not executable: not a helper
    EXPECT_EQ(helperExecutablePathFor(app), installed);

    // The running test executable has no helper beside it in tests/.
    EXPECT_EQ(helperExecutablePath(), std::nullopt);
}

// The tracker's handling of key lines, without a helper.
class KeyLineTracking : public ::testing::Test {
protected:
    void SetUp() override { qtTestApp(); }
    InputMonitoringService monitoring;
};

TEST_F(KeyLineTracking, KeyLinesBecomeKeyDownEventsAfterTheStart) {
    CursorTrackingService tracker(Rect(0, 0, 1920, 1080), &monitoring);
    tracker.handleKeystrokeLine(R"({"t":1.0,"c":"early","m":null})");
    EXPECT_TRUE(tracker.events().empty()) << "recorded before the start date";

    tracker.setStartDate(hostTimeSeconds() + 3600);
    tracker.handleKeystrokeLine(R"({"t":1.0,"c":"before","m":null})");
    EXPECT_TRUE(tracker.events().empty()) << "negative timestamp recorded";

    const double start = hostTimeSeconds() - 2.0;
    tracker.setStartDate(start);
    tracker.handleHelperOutput(R"({"t":1.0,"c":"a","m":null})");
    tracker.handleHelperOutput(R"({"t":1.0,"c":"B","m":131072})");
    tracker.handleHelperOutput(R"({"t":1.0,"c":7,"m":null})");
    tracker.handleHelperOutput(R"({"c":"no time","m":null})");
    const double end = hostTimeSeconds() - start;

    ASSERT_EQ(tracker.events().size(), 2u);
    const CursorEvent& a = tracker.events()[0];
    const CursorEvent& b = tracker.events()[1];
    EXPECT_EQ(a.eventType, CursorEventType::keyDown);
    EXPECT_EQ(a.keyCharacter, "a");
    EXPECT_EQ(a.keyModifiers, std::nullopt);
    EXPECT_EQ(b.keyCharacter, "B");
    EXPECT_EQ(b.keyModifiers, 131072u);
    // The time is when the line was handled, not the helper's "t".
    EXPECT_GE(a.timestamp, 2.0);
    EXPECT_LE(b.timestamp, end);
    EXPECT_LE(a.timestamp, b.timestamp);
}

TEST_F(KeyLineTracking, ReadyLineGrantsAndKeyLineInTheSameReadIsRecorded) {
    ScratchFolder scratch;
    CursorTrackingService tracker(Rect(0, 0, 1920, 1080), &monitoring);
    tracker.setHelperPath(
        scratch.script("helper", R"(printf '{"status":"ready"}\n{"t":1.0,"c":"x","m":262144}\n'; exec sleep 60)"));
    tracker.setStartDate(hostTimeSeconds());
    tracker.startKeystrokeHelper();
    ASSERT_GT(tracker.helperPID(), 0);
    ASSERT_TRUE(waitUntil([&] { return monitoring.isGranted() && tracker.events().size() == 1; }));
    EXPECT_EQ(tracker.events()[0].keyCharacter, "x");
    EXPECT_EQ(tracker.events()[0].keyModifiers, 262144u);

    const int pid = tracker.helperPID();
    tracker.stopKeystrokeHelper();
    EXPECT_EQ(tracker.helperPID(), 0);
    EXPECT_TRUE(processIsGone(pid)) << "the helper was not reaped";
}

TEST_F(KeyLineTracking, StopInTwoPartsRecordsNothingAfterItsStartAndReapsTheHelperInItsSecond) {
    ScratchFolder scratch;
    CursorTrackingService tracker(Rect(0, 0, 1920, 1080), &monitoring);
    tracker.setHelperPath(scratch.script("helper", R"(printf '{"status":"ready"}\n'; exec sleep 60)"));
    tracker.setStartDate(hostTimeSeconds());
    tracker.startKeystrokeHelper();
    const int pid = tracker.helperPID();
    ASSERT_GT(pid, 0);
    tracker.handleKeystrokeLine(R"({"t":1.0,"c":"a","m":null})");
    ASSERT_EQ(tracker.events().size(), 1u);

    std::function<void()> rest = tracker.beginStopTracking();
    EXPECT_FALSE(tracker.isTracking());
    EXPECT_EQ(tracker.helperPID(), 0);
    // A line read before the stop but handled after it (a queued call) is dropped.
    tracker.handleKeystrokeLine(R"({"t":1.0,"c":"late","m":null})");
    EXPECT_EQ(tracker.events().size(), 1u);

    // The part that waits, on another thread as the recording's stop runs it.
    std::thread([&] { rest(); }).join();
    EXPECT_TRUE(processIsGone(pid)) << "the helper was not reaped";
    tracker.stopTracking();  // again: nothing left to stop
    EXPECT_EQ(tracker.events().size(), 1u);
}

TEST_F(KeyLineTracking, KeyWithPointerLeftOfTheAreaHasNegativeX) {
    if (!hasTestDisplay()) GTEST_SKIP() << "needs an X display (scripts/with-test-display)";
    ASSERT_EQ(xdotool("mousemove", "40", "500"), 0);
    CursorTrackingService tracker(Rect(100, 200, 800, 600), &monitoring);
    tracker.setStartDate(hostTimeSeconds());
    tracker.handleKeystrokeLine(R"({"t":1.0,"c":"k","m":null})");
    ASSERT_EQ(tracker.events().size(), 1u);
    EXPECT_EQ(tracker.events()[0].x, -60);
    EXPECT_EQ(tracker.events()[0].y, 300);
}

TEST_F(KeyLineTracking, FailedStartWaitsOnceForThePermissionThenStartsTheHelper) {
    ScratchFolder scratch;
    CursorTrackingService tracker(Rect(0, 0, 1920, 1080), &monitoring);
    tracker.setHelperPath((scratch.path() / "missing").string());
    tracker.startKeystrokeHelper();
    EXPECT_EQ(tracker.helperPID(), 0);
    EXPECT_TRUE(tracker.isWaitingForPermission());

    // The grant restarts the helper, on the main thread, after the change.
    tracker.setHelperPath(scratch.script("helper", "exec sleep 60"));
    monitoring.setGranted(true);
    EXPECT_EQ(tracker.helperPID(), 0) << "started inside the change notification";
    ASSERT_TRUE(waitUntil([&] { return tracker.helperPID() > 0; }));
    EXPECT_FALSE(tracker.isWaitingForPermission());

    // A later failure sets up no second wait.
    tracker.stopKeystrokeHelper();
    tracker.setHelperPath((scratch.path() / "missing").string());
    tracker.startKeystrokeHelper();
    EXPECT_FALSE(tracker.isWaitingForPermission());
}

TEST_F(KeyLineTracking, StartingStopsTheProbeHelper) {
    ScratchFolder scratch;
    const std::string helper = scratch.script("helper", "exec sleep 60");
    monitoring.setHelperPath(helper);
    monitoring.startProbe();
    const int probePid = monitoring.helperPID();
    ASSERT_GT(probePid, 0);

    CursorTrackingService tracker(Rect(0, 0, 1920, 1080), &monitoring);
    tracker.setHelperPath(helper);
    tracker.startKeystrokeHelper();
    EXPECT_EQ(monitoring.helperPID(), 0);
    EXPECT_TRUE(processIsGone(probePid));
    EXPECT_GT(tracker.helperPID(), 0);
}

}  // namespace
