// The library in the Ostraval program on the test display: a temporary HOME with
// three recordings; xdotool renames one through its context menu and deletes two
// (Ctrl-click, BackSpace, confirm), and the disk agrees.
#include <gtest/gtest.h>

#include <filesystem>

#include <QProcess>
#include <QRegularExpression>

#include "../model/temp_home.h"
#include "app/library/home_grid_view.h"
#include "app/library/home_layout.h"
#include "library_fixture.h"
#include "shell_test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs xdotool with the given arguments and returns its trimmed standard output. A run longer than
// 15 s is killed and gives an empty string, which every caller here reads as "nothing found".
QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Returns the ids of visible windows of process pid whose name matches the regular expression
// name, one per output line. Empty output gives an empty list, not a list holding one empty
// string.
QStringList visibleWindows(qint64 pid, const QString& name = QStringLiteral(".*")) {
    const QString found = xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", name});
    return found.isEmpty() ? QStringList() : found.split(QLatin1Char('\n'));
}

// Polls until a matching window appears and returns the first id, or an empty string once timeout
// passes.
QString waitForWindow(qint64 pid, const QString& name, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    QString id;
    waitUntil(
        [&] {
            id = visibleWindows(pid, name).value(0);
            return !id.isEmpty();
        },
        timeout);
    return id;
}

// Reads the "Position: x,y" and "Geometry: WxH" lines of xdotool's report. For example, 10,20 and
// 800x600 give QRect(10, 20, 800, 600). If either line is missing, the result is a null rectangle
// of width 0, which the test's ASSERT_GT rejects.
QRect geometryOf(const QString& id) {
    const QString text = xdotool({"getwindowgeometry", id});
    const auto position = QRegularExpression(R"(Position: (-?\d+),(-?\d+))").match(text);
    const auto size = QRegularExpression(R"(Geometry: (\d+)x(\d+))").match(text);
    if (!position.hasMatch() || !size.hasMatch()) return {};
    return QRect(position.captured(1).toInt(), position.captured(2).toInt(), size.captured(1).toInt(),
                 size.captured(2).toInt());
}

}  // namespace

TEST(LibraryProgram, RenamesByTheContextMenuAndDeletesTwoByKeys) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the test display (scripts/with-test-display)";
    qtTestApp();
    TempHome home;
    const fs::path root = home.recordings();
    library_test::makeRecording(root, "Oldest", 1e8, 10);
    library_test::makeRecording(root, "Middle", 2e8, 20);
    library_test::makeRecording(root, "Newest", 3e8, 30);

    QProcess ostraval;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program must show real windows on the test display for xdotool to find, so no platform
    // setting is passed on from this process's environment.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // HOME and XDG_CONFIG_HOME both point into the temporary home, so the program lists the three
    // recordings made above.
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.root().string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.root() / ".config").string()));
    ostraval.setProcessEnvironment(env);
    ostraval.setProcessChannelMode(QProcess::ForwardedChannels);
    ostraval.start(QString::fromStdString((fs::path(OSTRAVAL_BIN_DIR) / "Ostraval").string()), {});
    ASSERT_TRUE(ostraval.waitForStarted(10000));
    // Kills the program on any way out of the test, including a failed ASSERT, if it is still
    // running.
    struct Killer {
        QProcess& p;
        ~Killer() {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(10000);
            }
        }
    } killer{ostraval};
    const qint64 pid = ostraval.processId();
    const QString window = waitForWindow(pid, QStringLiteral("^Ostraval$"), std::chrono::seconds(60));
    ASSERT_FALSE(window.isEmpty()) << "no window appeared";
    const QRect frame = geometryOf(window);
    ASSERT_GT(frame.width(), 0);

    // Card centres across; down, the middle of the picture area under the header
    // (and the menu bar above it, whatever its height).
    const auto grid = HomeLayout::gridFor(frame.width(), 3, HomeGridView::cardHeight());
    auto cardPoint = [&](int index) {
        const QRectF card = grid.cardRect(index);
        return QPoint(frame.x() + int(card.center().x()), frame.y() + 170);
    };
    // Builds only the mousemove arguments, so a click can be appended to the same xdotool call.
    auto at = [&](int index) {
        const QPoint p = cardPoint(index);
        return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())};
    };

    // The splash goes first: right-click the newest card and pick "Rename…" until the
    // prompt opens.
    QString prompt;
    // Each attempt waits only 2 s for the prompt, so a click lost under the splash costs one short
    // try within the 60 s. Down then Return picks the first entry of the context menu.
    const bool prompted = waitUntil(
        [&] {
            xdotool({"windowfocus", "--sync", window});
            xdotool(at(0) + QStringList{"click", "3"});
            xdotool({"key", "Down", "Return"});
            prompt = waitForWindow(pid, QStringLiteral("^Rename Recording$"), std::chrono::seconds(2));
            return !prompt.isEmpty();
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(prompted) << "no rename prompt";
    xdotool({"windowfocus", "--sync", prompt});
    // Selecting all first makes the typed text replace the old name instead of adding to it.
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", "Renamed"});
    xdotool({"key", "Return"});
    // Lists the folder's entries, separated by spaces, and is shown only if the rename check
    // fails.
    auto listing = [&] {
        std::string names;
        for (const auto& entry : fs::directory_iterator(root)) names += entry.path().filename().string() + " ";
        return names;
    };
    ASSERT_TRUE(waitUntil([&] { return fs::exists(root / "Renamed" / "video.mov"); }, std::chrono::seconds(30)))
        << listing();
    // Card 0 is taken to be "Newest": renaming it must leave no folder of that name.
    EXPECT_FALSE(fs::exists(root / "Newest"));

    // Ctrl-click the other two, BackSpace, confirm.
    xdotool({"windowfocus", "--sync", window});
    xdotool(at(1));
    // Ctrl is held across both clicks, so cards 1 and 2 are selected together rather than the
    // second click replacing the first.
    xdotool({"keydown", "ctrl"});
    xdotool({"click", "1"});
    xdotool(at(2));
    xdotool({"click", "1"});
    xdotool({"keyup", "ctrl"});
    xdotool({"key", "BackSpace"});
    // The title carries the count, so finding it also shows that both cards were selected. The
    // backslashes escape the question mark in the pattern.
    const QString confirm = waitForWindow(pid, QStringLiteral("^Delete 2 Recordings\\?$"));
    ASSERT_FALSE(confirm.isEmpty()) << "no confirmation";
    xdotool({"windowfocus", "--sync", confirm});
    // Return would cancel: the focus moves from Cancel to Delete, which Space presses.
    xdotool({"key", "Tab", "space"});
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(root / "Middle") && !fs::exists(root / "Oldest"); },
                          std::chrono::seconds(30)));
    EXPECT_TRUE(fs::exists(root / "Renamed" / "video.mov"));
    EXPECT_TRUE(fs::exists(root / "Renamed" / "metadata.json"));

    xdotool({"windowfocus", "--sync", window});
    // --clearmodifiers clears any modifier still active, so only ctrl+q reaches the program.
    xdotool({"key", "--clearmodifiers", "ctrl+q"});
    // Quitting by the key must end the program within 30 s with exit code 0, leaving the Killer
    // nothing to do.
    ASSERT_TRUE(ostraval.waitForFinished(30000));
    EXPECT_EQ(ostraval.exitCode(), 0);
}
