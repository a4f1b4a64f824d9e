#pragma once

#include <signal.h>

#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QString>

namespace testing_support {

// A session bus of the test program's own, so no test touches the user's bus.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1"),
                      QStringLiteral("--fork"), QStringLiteral("--nopidfile")});
        // With --fork the first process prints both lines and exits.
        if (!daemon.waitForFinished(30000) || daemon.exitCode() != 0) return;
        const QList<QByteArray> lines = daemon.readAllStandardOutput().trimmed().split('\n');
        if (lines.size() != 2) return;
        address_ = QString::fromUtf8(lines[0].trimmed());
        pid_ = lines[1].trimmed().toInt();
    }
    ~PrivateSessionBus() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }

    bool running() const { return pid_ > 0; }
    const QString& address() const { return address_; }
    // A new client connection under its own name.
    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(address_, name); }

private:
    QString address_;
    int pid_ = 0;
};

}  // namespace testing_support
