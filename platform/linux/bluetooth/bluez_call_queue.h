#pragma once

#include <QDBusMessage>
#include <array>
#include <deque>
#include <functional>
#include <memory>

#include "platform/linux/bluetooth/bluez_bus_receiver.h"
#include "platform/linux/bluetooth/bluez_clock_timer.h"

namespace platform {

// The calls a BlueZ central sends, at most kMaxCallsInFlight at a time. The
// bus lets one connection wait for a bounded number of replies (the system
// bus: 128, max_replies_per_connection) and refuses every call beyond it;
// with a crowd of devices appearing at once, a call per device would go over
// it. Calls wait here, served by priority and then in order, and a call that
// the bus still refuses (the program's other users of the same connection
// take their share) is sent again after kRefusedCallRetryDelay.
class BluezCallQueue {
public:
    // Served in this order.
    enum class Priority {
        first,    // the linked phone's connection
        gatt,     // reads and subscriptions of linked devices: each brings a device closer to known
        connect,  // every other connection
    };

    // A quarter of the system bus's limit: the program's other D-Bus users
    // (logind, the screen saver, the power switch) share the connection.
    static constexpr int kMaxCallsInFlight = 32;
    static constexpr double kRefusedCallRetryDelay = 0.25;
    static inline const QString kLimitsExceeded = QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded");

    explicit BluezCallQueue(BluezBusReceiver& receiver) : receiver_(receiver) {}

    // Sends the call when its turn comes, unless `wanted` (when given) then
    // answers false; `on_reply` gets BlueZ's reply or error.
    void call(QDBusMessage message, Priority priority, std::function<bool()> wanted, BluezBusReceiver::Handler on_reply,
              int timeout_ms = -1);
    // Forgets the calls still waiting (BlueZ left the bus): their replies never come.
    void drop_waiting();

    int in_flight() const { return in_flight_; }
    // Calls sent so far.
    int sent() const { return sent_; }
    // The most calls that were in flight at once.
    int most_in_flight() const { return most_in_flight_; }
    std::size_t waiting() const;
    // Calls the bus refused so far, each sent again.
    int refused() const { return refused_; }

private:
    struct Call {
        QDBusMessage message;
        Priority priority;
        std::function<bool()> wanted;
        BluezBusReceiver::Handler on_reply;
        int timeout_ms;
    };

    void pump();
    void send(std::shared_ptr<Call> call);

    BluezBusReceiver& receiver_;
    // Gone with the queue: a reply handler may end its owner.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::array<std::deque<std::shared_ptr<Call>>, 3> waiting_;
    int in_flight_ = 0;
    int most_in_flight_ = 0;
    int sent_ = 0;
    int refused_ = 0;
    // Set while refused calls wait to be sent again.
    BluezClockTimer retry_timer_;
    std::deque<std::shared_ptr<Call>> refused_calls_;
};

}  // namespace platform
