#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/observation/observable.h"
#include "platform/timers/run_loop_timer.h"

namespace platform {
class Peripheral;
class Characteristic;
}  // namespace platform

// One phone that runs the companion app: discovered by the BLE central, or
// the linked phone rebuilt from the settings. Held by std::shared_ptr.
//
// `rssi`, `timeout` and `charge` are observable (keys "rssi", "timeout",
// "charge"): every assignment tells their observers the old and the new value,
// also when it did not change. While the record is authorised (it is the
// linked phone) a one-second counter raises `timeout`, and each RSSI report
// sets it back to 0.
class IOSDevice : public std::enable_shared_from_this<IOSDevice> {
public:
    IOSDevice();
    ~IOSDevice();
    IOSDevice(const IOSDevice&) = delete;
    IOSDevice& operator=(const IOSDevice&) = delete;

    // The linked phone rebuilt from the settings, or none unless all three of
    // its settings are present.
    static std::shared_ptr<IOSDevice> linked_device();
    // Forgets the linked phone: its three settings are cleared.
    static void clear_linked_device();

    platform::Observable& observable() { return observable_; }

    const std::optional<std::string>& identifier() const { return identifier_; }
    void set_identifier(std::optional<std::string> identifier);
    // Counts identifier assignments of every record, so that an index of
    // records by identifier can tell when it has gone stale.
    static std::uint64_t identifier_revision() { return identifier_revision_.load(std::memory_order_relaxed); }
    // The revision that this record's latest identifier assignment made; 0 before the first.
    std::uint64_t identifier_assigned_at() const { return identifier_assigned_at_; }
    const std::optional<std::string>& name() const { return name_; }
    void set_name(std::optional<std::string> name) { name_ = std::move(name); }
    const std::shared_ptr<platform::Peripheral>& peripheral() const { return peripheral_; }
    void set_peripheral(std::shared_ptr<platform::Peripheral> peripheral) { peripheral_ = std::move(peripheral); }

    int rssi() const { return rssi_; }
    // Called on every advertisement report: the `rssi` observers run first,
    // then, while authorised, `timeout` is set to 0.
    void set_rssi(int rssi);

    bool authorized() const { return authorized_; }
    // True (re)starts the seconds counter, false stops it; `timeout` keeps
    // its value either way.
    void set_authorized(bool authorized);

    int timeout() const { return timeout_; }
    void set_timeout(int timeout);

    const std::optional<std::string>& unique_id() const { return unique_id_; }
    void set_unique_id(std::optional<std::string> unique_id) { unique_id_ = std::move(unique_id); }

    // Percent; -1 until the first reading.
    int charge() const { return charge_; }
    void set_charge(int charge);

    bool subscribed() const { return subscribed_; }
    void set_subscribed(bool subscribed) { subscribed_ = subscribed; }
    const std::shared_ptr<platform::Characteristic>& battery_char() const { return battery_char_; }
    void set_battery_char(std::shared_ptr<platform::Characteristic> characteristic) {
        battery_char_ = std::move(characteristic);
    }

    // RSSI plus 100, unclamped.
    int signal() const { return rssi_ + 100; }
    // "n/a" before the first reading, else the charge followed by "%".
    std::string formatted_charge() const;

    // Stores this record as the linked phone. A record without identifier,
    // name or unique identifier is refused with std::runtime_error and
    // nothing is written.
    void save() const;

private:
    bool _can_save() const;
    static bool _linked_device_exists();
    static std::shared_ptr<IOSDevice> _device_from_defaults();
    void _count_second();

    platform::Observable observable_{"rssi", "timeout", "charge"};
    // Found once: every report assigns `rssi` and, while authorised, `timeout`.
    const platform::Observable::Key rssi_key_ = observable_.key("rssi");
    const platform::Observable::Key timeout_key_ = observable_.key("timeout");
    const platform::Observable::Key charge_key_ = observable_.key("charge");
    static inline std::atomic<std::uint64_t> identifier_revision_{0};
    std::optional<std::string> identifier_;
    std::uint64_t identifier_assigned_at_ = 0;
    std::optional<std::string> name_;
    std::shared_ptr<platform::Peripheral> peripheral_;
    int rssi_ = -100;
    bool authorized_ = false;
    int timeout_ = 0;
    std::optional<std::string> unique_id_;
    int charge_ = -1;
    bool subscribed_ = false;
    std::shared_ptr<platform::Characteristic> battery_char_;
    // The seconds counter last started; kept after it is stopped.
    std::shared_ptr<platform::RunLoopTimer> timer_;
};
