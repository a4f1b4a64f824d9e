/*
 * Follows one D-Bus signal from construction to destruction: the constructor adds a match that
 * routes it to on_signal, the destructor removes the same match, and each delivered message is
 * kept in arrival order for count and received.
 */
#include "tests/support/dbus_signal_counter.h"

#include <stdexcept>

namespace testing_support {

DBusSignalCounter::DBusSignalCounter(QDBusConnection connection, const QString& path, const QString& interface,
                                     const QString& name)
    : connection_(std::move(connection)), path_(path), interface_(interface), name_(name) {
    // An empty service matches any sender; failing to connect throws, so a test cannot go on
    // counting nothing.
    if (!connection_.connect(QString(), path_, interface_, name_, this, SLOT(on_signal(QDBusMessage))))
        throw std::runtime_error("Cannot follow the signal " + name.toStdString());
}

DBusSignalCounter::~DBusSignalCounter() {
    // Removes only the match made with exactly these arguments and slot.
    connection_.disconnect(QString(), path_, interface_, name_, this, SLOT(on_signal(QDBusMessage)));
}

void DBusSignalCounter::on_signal(const QDBusMessage& message) {
    received_.push_back(message);
}

}  // namespace testing_support
