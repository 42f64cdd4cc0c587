// PrivateSessionBus: a D-Bus session bus of a test process's own, started before
// the process first talks to a session bus and stopped by its process id when the
// process ends. Qt keeps its first answer about the session bus, so a suite asks
// for this before anything connects.
#pragma once

#include <signal.h>

#include <QProcess>
#include <QString>
#include <QStringList>

class PrivateSessionBus {
public:
    static PrivateSessionBus& instance() {
        static PrivateSessionBus bus;
        return bus;
    }
    bool ok() const { return !address_.isEmpty(); }
    ~PrivateSessionBus() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }

private:
    PrivateSessionBus() {
        QProcess process;
        process.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--print-pid=1")});
        if (!process.waitForFinished(20000)) return;
        const QStringList lines =
            QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() < 2) return;
        address_ = lines[0].trimmed();
        pid_ = lines[1].trimmed().toLongLong();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    QString address_;
    qint64 pid_ = 0;
};
