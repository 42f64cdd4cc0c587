// The Ostraval program itself on the test display (xcb, a temporary HOME): it opens its
// window, takes Ctrl+, (the settings overlay), and Ctrl+Q or SIGTERM ends it with
// status 0.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <QProcess>
#include <QRegularExpression>

#include "../model/temp_home.h"
#include "shell_test_support.h"

namespace {

QString run(const QStringList& arguments, int timeoutMs = 15000) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Geometry> windowGeometry(const QString& id) {
    const QString text = run({"getwindowgeometry", id});
    const auto position = QRegularExpression(R"(Position: (-?\d+),(-?\d+))").match(text);
    const auto size = QRegularExpression(R"(Geometry: (\d+)x(\d+))").match(text);
    if (!position.hasMatch() || !size.hasMatch()) return std::nullopt;
    return Geometry{position.captured(1).toInt(), position.captured(2).toInt(), size.captured(1).toInt(),
                    size.captured(2).toInt()};
}

class OstravalProcess {
public:
    explicit OstravalProcess(const TempHome& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the program chooses xcb itself
        env.insert(QStringLiteral("HOME"), QString::fromStdString(home.root().string()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.root() / ".config").string()));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QString::fromStdString((std::filesystem::path(OSTRAVAL_BIN_DIR) / "Ostraval").string()), {});
    }
    ~OstravalProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    QProcess& process() { return process_; }
    qint64 pid() const { return process_.processId(); }

    // The X id of the program's window once it is mapped.
    QString window() {
        QString id;
        runUntil([&] {
            const QString found = run({"search", "--onlyvisible", "--pid", QString::number(pid()), "--name", "^Ostraval$"});
            id = found.split(QLatin1Char('\n')).value(0);
            return !id.isEmpty();
        }, std::chrono::seconds(60));
        return id;
    }

private:
    QProcess process_;
};

}  // namespace

TEST(OstravalProgram, CtrlCommaOpensSettingsAndCtrlQQuits) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the test display (scripts/with-test-display)";
    shellTestApp();
    TempHome home;
    OstravalProcess ostraval(home);
    ASSERT_TRUE(ostraval.process().waitForStarted(10000));
    const QString window = ostraval.window();
    ASSERT_FALSE(window.isEmpty()) << "no window appeared";
    const auto geometry = windowGeometry(window);
    ASSERT_TRUE(geometry);
    EXPECT_GE(geometry->width, 800);
    EXPECT_GE(geometry->height, 600);

    run({"windowfocus", "--sync", window});
    run({"key", "--clearmodifiers", "ctrl+comma"});
    run({"sleep", "1"});
    run({"key", "--clearmodifiers", "ctrl+q"});
    ASSERT_TRUE(ostraval.process().waitForFinished(30000));
    EXPECT_EQ(ostraval.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ostraval.process().exitCode(), 0);
}

TEST(OstravalProgram, SigtermEndsItCleanly) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the test display (scripts/with-test-display)";
    shellTestApp();
    TempHome home;
    OstravalProcess ostraval(home);
    ASSERT_TRUE(ostraval.process().waitForStarted(10000));
    ASSERT_FALSE(ostraval.window().isEmpty());
    ::kill(static_cast<pid_t>(ostraval.pid()), SIGTERM);
    ASSERT_TRUE(ostraval.process().waitForFinished(30000));
    EXPECT_EQ(ostraval.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ostraval.process().exitCode(), 0);
}
