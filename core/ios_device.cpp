/*
 * Implements the phone record. Each identifier assignment moves a process-wide revision and stamps
 * the record with it; RSSI reports feed the observable `rssi` and reset `timeout` while
 * authorised, and a repeating one-second run-loop timer raises `timeout`. The linked phone lives
 * in three Configuration settings: save writes all three from a complete record, linked_device
 * rebuilds a new record from them only when all three are present, and clear_linked_device removes
 * them.
 */
#include "core/ios_device.h"

#include <stdexcept>

#include "core/configuration.h"

IOSDevice::IOSDevice() = default;

IOSDevice::~IOSDevice() {
    // The counter refers to this record without owning it.
    if (timer_) timer_->invalidate();
}

void IOSDevice::set_identifier(std::optional<std::string> identifier) {
    identifier_ = std::move(identifier);
    // fetch_add returns the old count, so the first assignment in the process records 1, the value
    // identifier_revision() then reports; DeviceRecords::add compares the two to decide whether
    // its index is still current.
    identifier_assigned_at_ = identifier_revision_.fetch_add(1, std::memory_order_relaxed) + 1;
}

void IOSDevice::set_rssi(int rssi) {
    if (!authorized_ && !observable_.has_observers(rssi_key_)) {
        // Most reports are of phones nobody follows: nothing runs but the store.
        rssi_ = rssi;
        return;
    }
    // An observer may drop the last owner of this record.
    auto keep_alive = weak_from_this().lock();
    observable_.assign(rssi_key_, rssi_, rssi);
    // Reset only after the `rssi` observers have run, so they still see the timeout from before
    // this report.
    if (authorized_) set_timeout(0);
}

void IOSDevice::set_authorized(bool authorized) {
    authorized_ = authorized;
    // Stopping any earlier counter before scheduling a new one keeps at most one running when true
    // is set twice.
    if (timer_) timer_->invalidate();
    if (!authorized) return;
    timer_ = platform::RunLoopTimer::scheduled_timer(1.0, true, [this](platform::RunLoopTimer&) { _count_second(); });
}

void IOSDevice::_count_second() {
    // The `timeout` observers may drop the last owner of this record, so it is held across the
    // assignment.
    auto keep_alive = weak_from_this().lock();
    set_timeout(timeout_ + 1);
}

void IOSDevice::set_timeout(int timeout) {
    observable_.assign(timeout_key_, timeout_, timeout);
}

void IOSDevice::set_charge(int charge) {
    observable_.assign(charge_key_, charge_, charge);
}

std::string IOSDevice::formatted_charge() const {
    // -1 marks a charge never read; a charge of 55 formats as "55%".
    if (charge_ == -1) return "n/a";
    return std::to_string(charge_) + "%";
}

void IOSDevice::save() const {
    if (!_can_save()) throw std::runtime_error("Should Save Only Linked Device");
    Configuration::set_linked_device_id(identifier_);
    Configuration::set_linked_device_name(name_);
    Configuration::set_linked_device_uid(unique_id_);
}

bool IOSDevice::_can_save() const {
    // An empty text counts as present.
    return identifier_ && name_ && unique_id_;
}

std::shared_ptr<IOSDevice> IOSDevice::linked_device() {
    if (!_linked_device_exists()) return nullptr;
    return _device_from_defaults();
}

void IOSDevice::clear_linked_device() {
    Configuration::set_linked_device_id(std::nullopt);
    Configuration::set_linked_device_name(std::nullopt);
    Configuration::set_linked_device_uid(std::nullopt);
}

bool IOSDevice::_linked_device_exists() {
    return Configuration::linked_device_id() && Configuration::linked_device_name() &&
           Configuration::linked_device_uid();
}

std::shared_ptr<IOSDevice> IOSDevice::_device_from_defaults() {
    auto device = std::make_shared<IOSDevice>();
    // Going through set_identifier moves the identifier revision, so rebuilding the linked phone
    // makes any index of records by identifier rebuild.
    device->set_identifier(Configuration::linked_device_id());
    device->set_name(Configuration::linked_device_name());
    device->set_unique_id(Configuration::linked_device_uid());
    return device;
}
