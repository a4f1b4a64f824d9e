// The links of a BlueZ central manager: connection requests, cancelling, and
// what BlueZ says about a device's link.
#include <algorithm>
#include <stdexcept>

#include "platform/linux/bluetooth/bluez_central_manager.h"

namespace platform {
namespace {

// Error names checked in connect_answered: AlreadyConnected counts as success, and NotReady makes
// a failed attempt wait without counting as a failure.
const QString kErrorAlreadyConnected = QStringLiteral("org.bluez.Error.AlreadyConnected");
const QString kErrorNotReady = QStringLiteral("org.bluez.Error.NotReady");

// Any reply other than a method return counts as an error; callers then read its errorName.
bool is_error(const QDBusMessage& reply) {
    return reply.type() != QDBusMessage::ReplyMessage;
}

// True only when options exist, hold the first-option key and its value is truthy; missing options
// or a missing key give false. The result chooses Priority::first over Priority::connect for
// Connect calls and is kept on the request.
bool first_in_line(const std::optional<OptionMap>& options) {
    if (!options) return false;
    const Value* first = options->find(Symbol(CentralManager::kConnectOptionFirst));
    return first && first->truthy();
}

}  // namespace

// Narrows a Peripheral to this backend's type and checks that this central made it. A peripheral
// of another backend, of another BluezCentralManager, or whose central is gone (lock() gives null)
// throws invalid_argument. The public entries call it before anything else.
std::shared_ptr<BluezPeripheral> BluezCentralManager::own(const std::shared_ptr<Peripheral>& peripheral) const {
    auto mine = std::dynamic_pointer_cast<BluezPeripheral>(peripheral);
    if (!mine || mine->central().lock().get() != this)
        throw std::invalid_argument("the peripheral belongs to another central manager");
    return mine;
}

// Dispatches on the peripheral's link state. While connecting, a repeat request can only raise the
// request's priority flag. While disconnecting, it is remembered for disconnected() to restart.
// While connected, Connect is sent again so the delegate hears didConnect again. Only from
// disconnected does a new request begin.
void BluezCentralManager::connectPeripheral_options(const std::shared_ptr<Peripheral>& peripheral,
                                                    std::optional<OptionMap> options) {
    auto mine = own(peripheral);
    // Switched off, or no BlueZ: nothing to ask. While it comes back, the request waits.
    if (state() == CentralManagerState::powered_off || state() == CentralManagerState::unsupported) return;
    const bool first = first_in_line(options);
    switch (mine->state()) {
        case PeripheralState::connecting:
            // Only Connect calls that try_connect makes later see the raised flag; a call already
            // queued keeps the priority it was given.
            if (first && mine->request) mine->request->first = true;
            return;
        case PeripheralState::disconnecting:
            // disconnected() reads and clears this flag, then begins a fresh request after telling
            // the delegate.
            mine->reconnect_pending = true;
            return;
        case PeripheralState::connected: {
            // Asked again while connected: BlueZ confirms the link.
            std::weak_ptr<BluezCentralManager> weak = weak_from_this();
            // The first lambda reports whether the generation is still the one captured here;
            // connect_answered repeats the check, so an answer that arrives after a state change
            // is dropped.
            const auto generation = mine->generation();
            call(
                mine->path(), bluez::kDevice, "Connect", {},
                first ? BluezCallQueue::Priority::first : BluezCallQueue::Priority::connect,
                [mine, generation] { return mine->generation() == generation; },
                [weak, mine, generation](const QDBusMessage& reply) {
                    // The central is held weakly, so an answer that comes after it is destroyed is
                    // ignored; the peripheral is held strongly for as long as the call lasts.
                    if (auto self = weak.lock()) self->connect_answered(mine, generation, reply);
                },
                kConnectCallTimeoutMs);
            return;
        }
        case PeripheralState::disconnected:
            begin_request(mine, first);
            return;
    }
}

// emplace replaces any earlier request with a fresh one, so the failure count and last error start
// anew. The state becomes connecting before the request exists.
void BluezCentralManager::begin_request(const std::shared_ptr<BluezPeripheral>& peripheral, bool first) {
    peripheral->change_state(PeripheralState::connecting);
    auto& request = peripheral->request.emplace();
    request.first = first;
    // Asked on an advertisement, as a rule: the device is there now.
    request.heard = heard(peripheral->path());
    try_connect(peripheral);
}

// Sends one Connect only when the adapter is powered on, an advertisement has been heard since the
// last attempt, and the device is in the object tree. Otherwise it keeps the silence timer
// running, so the request gives up if the device stays unheard. It does nothing while an attempt
// is in flight or a retry delay runs; those paths call it again when they end.
void BluezCentralManager::try_connect(const std::shared_ptr<BluezPeripheral>& peripheral) {
    auto& request = *peripheral->request;
    if (request.in_flight || request.backing_off) return;
    const QString path = peripheral->path();
    if (state() != CentralManagerState::powered_on || !request.heard || !tree_.has(path, bluez::kDevice)) {
        // Waits for the device to advertise, for a while.
        if (!request.silence_timer.active()) start_silence_timer(peripheral);
        return;
    }
    request.silence_timer.cancel();
    request.in_flight = true;
    // Cleared so that any further attempt waits for a fresh advertisement heard after this one.
    request.heard = false;
    // A link another program made is shared; ending it is that program's business.
    request.foreign = tree_.property(path, bluez::kDevice, "Connected").toBool();
    std::weak_ptr<BluezCentralManager> weak = weak_from_this();
    const auto generation = peripheral->generation();
    call(
        path, bluez::kDevice, "Connect", {},
        request.first ? BluezCallQueue::Priority::first : BluezCallQueue::Priority::connect,
        [peripheral, generation] { return peripheral->generation() == generation; },
        [weak, peripheral, generation](const QDBusMessage& reply) {
            if (auto self = weak.lock()) self->connect_answered(peripheral, generation, reply);
        },
        kConnectCallTimeoutMs);
}

// Handles every Connect reply, both from try_connect and from the connected case. Success or
// AlreadyConnected moves the peripheral to connected once and tells the delegate each time. On an
// error, a live link is left as it is, a not-ready adapter makes the request wait at no cost,
// kMaxConnectAttempts failures give up, and otherwise a retry is scheduled.
void BluezCentralManager::connect_answered(const std::shared_ptr<BluezPeripheral>& peripheral, std::uint64_t generation,
                                           const QDBusMessage& reply) {
    if (peripheral->generation() != generation) return;  // cancelled or lost meanwhile
    // Keeps the central alive while delegates run, since a delegate callback may drop the last
    // outside reference.
    auto self = shared_from_this();
    if (!is_error(reply) || reply.errorName() == kErrorAlreadyConnected) {
        if (peripheral->state() != PeripheralState::connected) {
            // Without a request the link counts as this central's own.
            peripheral->foreign_link = peripheral->request && peripheral->request->foreign;
            peripheral->request.reset();
            peripheral->change_state(PeripheralState::connected);
        }
        // Delivered even when the peripheral was already connected, so a repeated
        // connectPeripheral_options call still gets its didConnect.
        deliver([&](CentralManagerDelegate& d) { d.centralManager_didConnectPeripheral(*self, peripheral); });
        return;
    }
    bluez::log_line("Connect " + peripheral->path().toStdString() + " failed: " + bluez::error_text(reply));
    // The error from a confirming Connect on a live link is only logged; the link and state stay.
    if (peripheral->state() == PeripheralState::connected || !peripheral->request) return;  // the link there is stays
    auto& request = *peripheral->request;
    request.in_flight = false;
    // The adapter is off or going: the request waits for it, no attempt spent.
    if (state() != CentralManagerState::powered_on || reply.errorName() == kErrorNotReady) {
        try_connect(peripheral);
        return;
    }
    request.last_error = bluez::make_error(BluetoothError::Code::connection_failed, reply);
    // The pre-increment counts this failure before the limit check, so the attempt numbered
    // kMaxConnectAttempts gives up instead of scheduling a retry.
    if (++request.failures >= kMaxConnectAttempts) {
        give_up(peripheral, std::to_string(request.failures) + " failed attempts");
        return;
    }
    // Example: the first failure waits kConnectRetryDelays[0] and the second waits [1]. Once
    // failures exceed the table's length, the last entry repeats, so with a three-entry table the
    // fourth and later failures each wait [2].
    const auto delay = kConnectRetryDelays[std::min<std::size_t>(request.failures - 1, kConnectRetryDelays.size() - 1)];
    // While set, try_connect, called for instance when an advertisement is heard, sends nothing
    // until the delay ends.
    request.backing_off = true;
    // The timers belong to the peripheral, which may outlive this central.
    std::weak_ptr<BluezCentralManager> central = weak_from_this();
    std::weak_ptr<BluezPeripheral> weak = peripheral;
    request.retry_timer.start(delay, [central, weak] {
        auto self = central.lock();
        auto held = weak.lock();
        // The request may have ended in the meantime by cancel, give_up or success; then nothing
        // is retried.
        if (!self || !held || !held->request) return;
        held->request->backing_off = false;
        self->try_connect(held);
    });
    // Heard again during the delay, it is asked for at its end; else it waits for the device.
    start_silence_timer(peripheral);
}

// Precondition: the peripheral has a request. If the timer runs out, give_up ends the request with
// the last Connect error, or with a timeout error when there is none. The limit is cast to int for
// the log text, so 7.5 would read "7 s".
void BluezCentralManager::start_silence_timer(const std::shared_ptr<BluezPeripheral>& peripheral) {
    std::weak_ptr<BluezCentralManager> central = weak_from_this();
    std::weak_ptr<BluezPeripheral> weak = peripheral;
    peripheral->request->silence_timer.start(kConnectSilenceLimit, [central, weak] {
        auto self = central.lock();
        auto held = weak.lock();
        if (self && held)
            self->give_up(held, "not heard for " + std::to_string(static_cast<int>(kConnectSilenceLimit)) + " s");
    });
}

// Ends the request: the state goes to disconnected before the delegate hears didFailToConnect.
// With no request there is nothing to give up, so a second call does nothing.
void BluezCentralManager::give_up(const std::shared_ptr<BluezPeripheral>& peripheral, const std::string& why) {
    if (!peripheral->request) return;
    // Copied out because the reset below destroys the request that holds it.
    auto error = peripheral->request->last_error;
    if (!error)
        error = std::make_shared<const BluetoothError>(BluetoothError::Code::connection_timeout,
                                                       "the device was not heard");
    bluez::log_line("gave up connecting " + peripheral->path().toStdString() + ": " + why);
    peripheral->request.reset();
    peripheral->change_state(PeripheralState::disconnected);
    auto self = shared_from_this();
    deliver([&](CentralManagerDelegate& d) {
        d.centralManager_didFailToConnectPeripheral_error(*self, peripheral, error);
    });
}

// Used when BlueZ removes a device during an attempt. Precondition: a request exists. Clearing
// in_flight lets try_connect wait for the device to return and then send again.
void BluezCentralManager::void_attempt(const std::shared_ptr<BluezPeripheral>& peripheral) {
    // A new generation drops the attempt's answer; the request stays.
    peripheral->change_state(PeripheralState::connecting);
    peripheral->request->in_flight = false;
    try_connect(peripheral);
}

// Ends this central's use of a peripheral. Two cases fall through to send_disconnect: connecting
// with an attempt in flight, and connected on a link this central made.
void BluezCentralManager::cancelPeripheralConnection(const std::shared_ptr<Peripheral>& peripheral) {
    auto mine = own(peripheral);
    switch (mine->state()) {
        case PeripheralState::disconnected:
            return;
        case PeripheralState::disconnecting:
            mine->reconnect_pending = false;
            return;
        case PeripheralState::connecting:
            // A Connect already sent cannot be withdrawn, so Disconnect is sent instead.
            if (mine->request && mine->request->in_flight) break;
            // Nothing asked of BlueZ yet: the request just ends.
            mine->request.reset();
            mine->change_state(PeripheralState::disconnecting);
            // The delegate hears of the end through later(); the captured generation turns this
            // into a no-op if the state changes again before it runs.
            later([weak = weak_from_this(), mine, generation = mine->generation()] {
                auto self = weak.lock();
                if (self && mine->generation() == generation) self->disconnected(mine, nullptr);
            });
            return;
        case PeripheralState::connected:
            if (mine->foreign_link) {
                // Disconnect would end the link for every program that uses it
                // (the user's keyboard, watch): only this central's use ends.
                bluez::log_line("leaving the link of " + mine->path().toStdString() + " to the program that made it");
                mine->change_state(PeripheralState::disconnecting);
                later([weak = weak_from_this(), mine, generation = mine->generation()] {
                    auto self = weak.lock();
                    if (self && mine->generation() == generation) self->disconnected(mine, nullptr);
                });
                return;
            }
            break;
    }
    send_disconnect(mine);
}

// Ends any request and sets disconnecting before the call. The reply, success or error, always
// ends in disconnected(), with an error only when BlueZ refused.
void BluezCentralManager::send_disconnect(const std::shared_ptr<BluezPeripheral>& peripheral) {
    peripheral->request.reset();
    peripheral->change_state(PeripheralState::disconnecting);
    std::weak_ptr<BluezCentralManager> weak = weak_from_this();
    const auto generation = peripheral->generation();
    call(peripheral->path(), bluez::kDevice, "Disconnect", {}, BluezCallQueue::Priority::first, {},
         [weak, peripheral, generation](const QDBusMessage& reply) {
             auto self = weak.lock();
             // A state change since the call makes this reply stale, so it is dropped.
             if (!self || peripheral->generation() != generation) return;
             BluetoothErrorPtr error;
             if (is_error(reply)) {
                 bluez::log_line("Disconnect " + peripheral->path().toStdString() +
                                 " failed: " + bluez::error_text(reply));
                 error = bluez::make_error(BluetoothError::Code::unknown, reply);
             }
             self->disconnected(peripheral, error);
         });
}

// The common end of every link: clears the foreign mark, sets disconnected and tells the delegate,
// then starts any reconnect asked for while disconnecting.
void BluezCentralManager::disconnected(const std::shared_ptr<BluezPeripheral>& peripheral,
                                       const BluetoothErrorPtr& error) {
    peripheral->foreign_link = false;
    peripheral->change_state(PeripheralState::disconnected);
    // exchange reads and clears the flag in one step, so it cannot outlive this disconnection.
    const bool again = std::exchange(peripheral->reconnect_pending, false);
    auto self = shared_from_this();
    deliver(
        [&](CentralManagerDelegate& d) { d.centralManager_didDisconnectPeripheral_error(*self, peripheral, error); });
    // State is checked again after delivery because a delegate may already have called
    // connectPeripheral_options from its callback; the request is then not begun twice.
    if (again && peripheral->state() == PeripheralState::disconnected && state() != CentralManagerState::powered_off &&
        state() != CentralManagerState::unsupported)
        begin_request(peripheral, false);
}

// An RSSI change counts as an advertisement heard for any device path, known peripheral or not.
// The link checks that follow apply only to peripherals this central holds, and only while
// connected.
void BluezCentralManager::device_properties_changed(const QString& path, const QVariantMap& changed) {
    if (changed.contains(bluez::kRssi)) {
        const QVariant rssi = tree_.property(path, bluez::kDevice, bluez::kRssi);
        if (rssi.isValid()) advertisement_heard(path, bluez::rssi_value(rssi));
    }
    auto it = peripherals_.find(path);
    if (it == peripherals_.end()) return;
    auto peripheral = it->second;
    // While connecting or disconnecting, the answer to that call tells.
    if (changed.contains(bluez::kConnected) && !changed.value(bluez::kConnected).toBool() &&
        peripheral->state() == PeripheralState::connected) {
        link_lost(peripheral, "BlueZ closed the link");
        return;
    }
    // A missing key gives an invalid QVariant, which reads false, so only an explicit true calls
    // services_resolved.
    if (changed.value(bluez::kServicesResolved).toBool() && peripheral->state() == PeripheralState::connected)
        peripheral->services_resolved();
}

// A live or closing link is reported lost. A waiting request keeps waiting, and only an attempt in
// flight is voided.
void BluezCentralManager::device_removed(const QString& path) {
    auto it = peripherals_.find(path);
    if (it == peripherals_.end()) return;
    auto peripheral = it->second;
    if (peripheral->state() == PeripheralState::connected || peripheral->state() == PeripheralState::disconnecting) {
        link_lost(peripheral, "BlueZ removed the device");
    } else if (peripheral->request) {
        // BlueZ forgets a device it has not heard for a while; the request
        // waits for it to come back.
        bluez::log_line("BlueZ removed the device " + path.toStdString() + " while connecting");
        if (peripheral->request->in_flight) void_attempt(peripheral);
    }
}

// reconnect_pending is cleared before disconnected(), so a lost link never starts a new request by
// itself, even one asked for while disconnecting.
void BluezCentralManager::link_lost(const std::shared_ptr<BluezPeripheral>& peripheral, const std::string& why) {
    bluez::log_line(why + ": " + peripheral->path().toStdString());
    peripheral->reconnect_pending = false;
    auto error = std::make_shared<const BluetoothError>(BluetoothError::Code::peripheral_disconnected, why);
    disconnected(peripheral, error);
}

}  // namespace platform
