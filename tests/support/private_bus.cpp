/*
 * Runs a dbus-daemon of its own for tests and starts services against it. PrivateBus starts the
 * daemon, reads the address it prints, hands out named connections that it closes on destruction,
 * and builds a child environment pointing both the system and session bus at that address. start
 * launches a program with that environment, may feed it standard input, and waits until it owns
 * its bus name; the returned BusService owns the process and stops it when destroyed.
 * wait_for_owner is the wait behind start and both wait_for_name calls.
 */
#include "tests/support/private_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <stdexcept>

namespace testing_support {
namespace {

// Waits for a process to start, for the daemon's address, or for a name to be taken.
constexpr int kStartTimeoutMs = 10000;
// Grace given to terminate, and again to kill, before giving up.
constexpr int kStopTimeoutMs = 5000;

std::string text(const QString& s) {
    return s.toStdString();
}

}  // namespace

BusService::BusService(std::unique_ptr<QProcess> process) : process_(std::move(process)) {}

// Asks the service to end, and kills it only if it has not ended within the grace period.
BusService::~BusService() {
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(kStopTimeoutMs)) {
            process_->kill();
            process_->waitForFinished(kStopTimeoutMs);
        }
    }
}

qint64 BusService::pid() const {
    return process_->processId();
}

bool BusService::running() const {
    return process_->state() == QProcess::Running;
}

// readAll drains what has arrived, so the text is collected here and each call returns everything
// so far.
QString BusService::output() {
    output_ += QString::fromLocal8Bit(process_->readAll());
    return output_;
}

PrivateBus::PrivateBus(Activation activation, int max_replies_per_connection) : daemon_(std::make_unique<QProcess>()) {
    daemon_->setProcessChannelMode(QProcess::SeparateChannels);
    QString config = QStringLiteral("--session");
    // The stock session configuration serves unless service folders must be left out or a reply
    // limit set; then a configuration file is written to a temporary folder that lives as long as
    // the bus.
    if (activation == Activation::none || max_replies_per_connection > 0) {
        // The session bus's configuration, without its service folders
        // unless activation is asked for, and with the limit asked for.
        config_dir_ = std::make_unique<QTemporaryDir>();
        QFile file(config_dir_->filePath(QStringLiteral("bus.conf")));
        if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("Cannot write the private bus's configuration");
        file.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>\n");
        // Only standard activation lists the usual session service folders, letting the daemon
        // start services on demand.
        if (activation == Activation::standard) file.write("<standard_session_servicedirs/>\n");
        if (max_replies_per_connection > 0)
            file.write(QStringLiteral("<limit name=\"max_replies_per_connection\">%1</limit>\n")
                           .arg(max_replies_per_connection)
                           .toUtf8());
        // Lets any connection send anywhere, eavesdrop and own any name, so mocks can take system
        // names such as logind's.
        file.write(
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        config = QStringLiteral("--config-file=") + file.fileName();
    }
    // --print-address=1 writes the address to standard output; --nofork keeps the daemon as this
    // very process, so terminate and kill reach it.
    daemon_->start("dbus-daemon", {config, "--nofork", "--nopidfile", "--print-address=1"});
    if (!daemon_->waitForStarted(kStartTimeoutMs)) {
        throw std::runtime_error("Cannot start dbus-daemon: " + text(daemon_->errorString()));
    }
    // The daemon prints its address once it listens.
    while (!daemon_->canReadLine()) {
        // A daemon that never prints an address fails construction, with its standard error in the
        // message.
        if (!daemon_->waitForReadyRead(kStartTimeoutMs)) {
            throw std::runtime_error("dbus-daemon printed no address: " +
                                     text(QString::fromLocal8Bit(daemon_->readAllStandardError())));
        }
    }
    // The first output line is the address, trimmed of its newline.
    address_ = QString::fromLocal8Bit(daemon_->readLine()).trimmed();
}

QString PrivateBus::daemon_log() {
    // As with service output, standard error is collected across calls.
    daemon_log_ += QString::fromLocal8Bit(daemon_->readAllStandardError());
    return daemon_log_;
}

PrivateBus::~PrivateBus() {
    // Connections are closed before the daemon stops under them.
    for (const auto& name : connection_names_) QDBusConnection::disconnectFromBus(name);
    daemon_->terminate();
    if (!daemon_->waitForFinished(kStopTimeoutMs)) {
        daemon_->kill();
        daemon_->waitForFinished(kStopTimeoutMs);
    }
}

QDBusConnection PrivateBus::connect() {
    // Qt connection names are process-wide and connectToBus hands back an existing connection of
    // the same name, so the counter keeps names unique across every PrivateBus in the process.
    static std::atomic<int> counter{0};
    auto name = QStringLiteral("tarnwick-test-bus-%1").arg(counter++);
    // Recorded before the check, so even a failed connection is removed by the destructor.
    connection_names_.push_back(name);
    auto connection = QDBusConnection::connectToBus(address_, name);
    if (!connection.isConnected()) {
        throw std::runtime_error("Cannot connect to the private bus: " + text(connection.lastError().message()));
    }
    return connection;
}

QProcessEnvironment PrivateBus::environment() const {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", address_);
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    return environment;
}

std::unique_ptr<BusService> PrivateBus::start(const QString& program, const QStringList& arguments,
                                              const QString& bus_name, const QProcessEnvironment& extra,
                                              const QByteArray& input) {
    auto process = std::make_unique<QProcess>();
    auto environment = this->environment();
    // Entries in extra override the bus addresses and system environment.
    for (const auto& key : extra.keys()) environment.insert(key, extra.value(key));
    process->setProcessEnvironment(environment);
    // Merged channels let output() show standard output and error together.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, arguments);
    if (!process->waitForStarted(kStartTimeoutMs)) {
        throw std::runtime_error("Cannot start " + text(program) + ": " + text(process->errorString()));
    }
    // Some services read a secret on standard input, and only start once it is closed.
    if (!input.isEmpty()) {
        process->write(input);
        process->closeWriteChannel();
    }
    auto service = std::make_unique<BusService>(std::move(process));
    // Passing the process lets the wait end as soon as the service exits instead of at the
    // timeout.
    if (!bus_name.isEmpty() && !wait_for_owner(bus_name, true, kStartTimeoutMs, service->process())) {
        throw std::runtime_error(text(program) + " did not take the name " + text(bus_name) + " on the private bus" +
                                 (service->running() ? "" : " (it exited)") + ": " + text(service->output()));
    }
    return service;
}

std::unique_ptr<BusService> PrivateBus::start_mock(const QStringList& arguments, const QString& bus_name) {
    // Runs python-dbusmock as a module; arguments choose the bus and template.
    return start("/usr/bin/python3", QStringList{"-m", "dbusmock"} + arguments, bus_name);
}

bool PrivateBus::wait_for_name(const QString& name, int timeout_ms) {
    return wait_for_owner(name, true, timeout_ms, nullptr);
}

bool PrivateBus::wait_for_name_gone(const QString& name, int timeout_ms) {
    return wait_for_owner(name, false, timeout_ms, nullptr);
}

bool PrivateBus::wait_for_owner(const QString& name, bool owned, int timeout_ms, QProcess* owner) {
    // A fresh connection for each wait; it is closed with the rest in the destructor.
    auto connection = connect();
    // A blocking query to the bus that compares the name's current ownership with the one wanted.
    auto reached = [&] { return connection.interface()->isServiceRegistered(name).value() == owned; };
    if (reached()) return true;

    QEventLoop loop;
    QDBusServiceWatcher watcher(
        name, connection,
        owned ? QDBusServiceWatcher::WatchForRegistration : QDBusServiceWatcher::WatchForUnregistration);
    // Both signals are connected, whichever one the watch mode emits.
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeout_ms);
    // A service that exits will never take the name.
    if (owner) QObject::connect(owner, &QProcess::finished, &loop, &QEventLoop::quit);
    // Checked after the finished signal is connected: an exit before this line is caught here, one
    // after it quits the loop.
    if (owner && owner->state() == QProcess::NotRunning) return reached();
    // The name may have come or gone between the first look and the watcher.
    if (reached()) return true;
    loop.exec();
    // The loop may end by timeout, process exit or the awaited change, so ownership is asked once
    // more.
    return reached();
}

}  // namespace testing_support
