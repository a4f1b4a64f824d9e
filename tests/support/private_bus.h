#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace testing_support {

// A program started on a PrivateBus: stopped (SIGTERM, then SIGKILL) and
// waited for when destroyed.
class BusService {
public:
    explicit BusService(std::unique_ptr<QProcess> process);
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    qint64 pid() const;
    bool running() const;
    // What the program wrote so far (standard output and error merged).
    QString output();
    QProcess* process() { return process_.get(); }

private:
    std::unique_ptr<QProcess> process_;
    QString output_;
};

// A dbus-daemon of the test's own, standing in for the system bus and the
// session bus alike, so that D-Bus backends can be tested against fakes of
// logind, BlueZ and the rest without touching the machine's buses (CI has
// none). The daemon and every service started on it end with this object.
class PrivateBus {
public:
    enum class Activation {
        standard,  // the session bus's own: installed services start when first called
        none,      // only names that a test started itself exist on the bus
    };

    // Starts the daemon; throws std::runtime_error when it cannot. A
    // `max_replies_per_connection` above 0 sets that limit of the daemon's
    // (how many replies one connection may await at once; the system bus's
    // is 128): a call beyond it is refused with
    // org.freedesktop.DBus.Error.LimitsExceeded.
    explicit PrivateBus(Activation activation = Activation::standard, int max_replies_per_connection = 0);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }
    // What the daemon wrote on its standard error so far (its warnings, such
    // as each call refused for the limit above).
    QString daemon_log();

    // A new connection to this bus, under a connection name of its own;
    // disconnected when the bus is destroyed.
    QDBusConnection connect();

    // The environment for a program that must use this bus as both its
    // system and its session bus.
    QProcessEnvironment environment() const;

    // Starts `program` with `arguments` in environment() (plus `extra`),
    // writes `input` to its standard input and closes it, and, when
    // `bus_name` is not empty, waits until that name has an owner on the bus.
    // Throws std::runtime_error with the program's output when it cannot
    // start, exits early or the name does not appear in time.
    std::unique_ptr<BusService> start(const QString& program, const QStringList& arguments,
                                      const QString& bus_name = {},
                                      const QProcessEnvironment& extra = QProcessEnvironment(),
                                      const QByteArray& input = {});

    // Starts python-dbusmock (`python3 -m dbusmock ARGUMENTS`, e.g.
    // {"--system", "-t", "logind"}) and waits for `bus_name`. Debian's own
    // interpreter is used: another python3 earlier on PATH can't import it.
    std::unique_ptr<BusService> start_mock(const QStringList& arguments, const QString& bus_name);

    // Waits until `name` has an owner on the bus (false after `timeout_ms`).
    // The event loop runs while waiting.
    bool wait_for_name(const QString& name, int timeout_ms = 10000);
    // Waits until `name` has no owner (false after `timeout_ms`).
    bool wait_for_name_gone(const QString& name, int timeout_ms = 10000);

private:
    // Until `name` has an owner (`owned`) or none; gives up early when
    // `owner` (the would-be owner), if any, exits.
    bool wait_for_owner(const QString& name, bool owned, int timeout_ms, QProcess* owner);

    std::unique_ptr<QTemporaryDir> config_dir_;
    std::unique_ptr<QProcess> daemon_;
    QString address_;
    QString daemon_log_;
    std::vector<QString> connection_names_;
};

}  // namespace testing_support
