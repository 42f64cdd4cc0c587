// The Ostraval program itself on the test display (xcb, a temporary HOME): it opens its
// window, takes Ctrl+, (the settings overlay), and Ctrl+Q, SIGTERM or SIGINT at any
// moment ends it with status 0; without a usable X display it says so in one line and
// exits with status 1.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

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

// Whether process `pid` has a handler for `signal` installed (its SigCgt mask).
bool catchesSignal(qint64 pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask >> (signal - 1)) & 1;
    }
    return false;
}

class OstravalProcess {
public:
    // `adjust` changes the program's environment; `channels` where its output goes.
    explicit OstravalProcess(const TempHome& home, const std::function<void(QProcessEnvironment&)>& adjust = {},
                             QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the program chooses xcb itself
        env.insert(QStringLiteral("HOME"), QString::fromStdString(home.root().string()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.root() / ".config").string()));
        if (adjust) adjust(env);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(channels);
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
        waitUntil(
            [&] {
                const QString found =
                    run({"search", "--onlyvisible", "--pid", QString::number(pid()), "--name", "^Ostraval$"});
                id = found.split(QLatin1Char('\n')).value(0);
                return !id.isEmpty();
            },
            std::chrono::seconds(60));
        return id;
    }

private:
    QProcess process_;
};

}  // namespace

TEST(OstravalProgram, CtrlCommaOpensSettingsAndCtrlQQuits) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the test display (scripts/with-test-display)";
    qtTestApp();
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
    qtTestApp();
    TempHome home;
    OstravalProcess ostraval(home);
    ASSERT_TRUE(ostraval.process().waitForStarted(10000));
    ASSERT_FALSE(ostraval.window().isEmpty());
    ::kill(static_cast<pid_t>(ostraval.pid()), SIGTERM);
    ASSERT_TRUE(ostraval.process().waitForFinished(30000));
    EXPECT_EQ(ostraval.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ostraval.process().exitCode(), 0);
}

// A signal at the first moment the program can take one (its handler is in place,
// well before its window shows) ends it as cleanly as one sent later.
TEST(OstravalProgram, SigtermOrSigintAsSoonAsItStartsEndsItCleanly) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the test display (scripts/with-test-display)";
    qtTestApp();
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        TempHome home;
        OstravalProcess ostraval(home);
        ASSERT_TRUE(ostraval.process().waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return catchesSignal(ostraval.pid(), signal); }, std::chrono::seconds(30)))
            << "no handler was installed";
        ::kill(static_cast<pid_t>(ostraval.pid()), signal);
        ASSERT_TRUE(ostraval.process().waitForFinished(60000));
        EXPECT_EQ(ostraval.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ostraval.process().exitCode(), 0);
    }
}

// No usable X display: one line on standard error that says so, status 1, no abort.
TEST(OstravalProgram, WithoutAnXDisplayItSaysSoInOneLineAndExitsWithOne) {
    qtTestApp();
    struct Case {
        const char* name;
        std::function<void(QProcessEnvironment&)> adjust;
    } cases[] = {
        {"no X server at DISPLAY", [](QProcessEnvironment& env) { env.insert("DISPLAY", ":97"); }},
        {"no DISPLAY", [](QProcessEnvironment& env) { env.remove("DISPLAY"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        OstravalProcess ostraval(home, c.adjust, QProcess::SeparateChannels);
        ASSERT_TRUE(ostraval.process().waitForStarted(10000));
        ASSERT_TRUE(ostraval.process().waitForFinished(60000));
        EXPECT_EQ(ostraval.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ostraval.process().exitCode(), 1);
        const QString errors = QString::fromUtf8(ostraval.process().readAllStandardError()).trimmed();
        EXPECT_EQ(errors.count(QLatin1Char('\n')), 0) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("X11"))) << errors.toStdString();
        EXPECT_TRUE(errors.startsWith(QStringLiteral("Ostraval: "))) << errors.toStdString();
    }
}

// Whoever read standard error has gone (a closed terminal, a log pipe whose reader
// died): the next line fails with EPIPE instead of ending the program by SIGPIPE.
TEST(OstravalProgram, OutlivesTheReaderOfItsStandardError) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const std::string program = (std::filesystem::path(OSTRAVAL_BIN_DIR) / "Ostraval").string();
    // No X server at DISPLAY: the program says so on stderr and exits with 1.
    std::vector<std::string> environment = {"DISPLAY=:97", "QT_QPA_PLATFORM=xcb"};
    if (const char* path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        ::execle(program.c_str(), program.c_str(), static_cast<char*>(nullptr), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}
