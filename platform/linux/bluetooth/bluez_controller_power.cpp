/*
 * Switches the adapter in two asynchronous D-Bus calls: GetManagedObjects finds BlueZ's adapters,
 * then a Properties.Set of Powered goes to the first adapter path the tree lists. Both replies
 * come back through the receiver, and each failure ends in one log line. The status set_powered
 * returns says only whether the system bus was connected when the request went out.
 */
#include "platform/linux/bluetooth/bluez_controller_power.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>

#include "platform/linux/bluetooth/bluez_object_tree.h"

namespace platform {

BluezControllerPower::BluezControllerPower(QDBusConnection bus) : receiver_(BluezBusReceiver::make(std::move(bus))) {}

Status BluezControllerPower::set_powered(bool on) {
    if (!receiver_->bus().isConnected()) {
        bluez::log_line("cannot switch the adapter: not connected to the system bus");
        return Status::failure("Not connected to the system bus");
    }
    auto* receiver = receiver_.get();
    // The adapter is looked up at each switch: adapters come and go.
    auto find = QDBusMessage::createMethodCall(bluez::kService, "/", bluez::kObjectManager, "GetManagedObjects");
    receiver->call(find, [receiver, on](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            bluez::log_line("cannot switch the adapter: " + bluez::error_text(reply));
            return;
        }
        BluezObjectTree tree;
        tree.reset(qdbus_cast<bluez::ManagedObjects>(reply.arguments().value(0)));
        const auto adapters = tree.paths_with(bluez::kAdapter);
        if (adapters.empty()) {
            bluez::log_line("cannot switch the adapter: BlueZ has none");
            return;
        }
        auto set = QDBusMessage::createMethodCall(bluez::kService, adapters.front(), bluez::kProperties, "Set");
        // The bool is wrapped in a QDBusVariant so that it travels as a D-Bus variant, the type
        // Properties.Set takes for its value.
        set.setArguments({bluez::kAdapter, QStringLiteral("Powered"), QVariant::fromValue(QDBusVariant(on))});
        receiver->call(set, [path = adapters.front(), on](const QDBusMessage& reply) {
            if (reply.type() != QDBusMessage::ReplyMessage)
                bluez::log_line("switching " + path.toStdString() + (on ? " on" : " off") +
                                " failed: " + bluez::error_text(reply));
        });
    });
    return Status::success();
}

}  // namespace platform
