/*
 * Keeps a phone's RSSI, charge and timeout as observable values. While the phone is authorized, a
 * repeating one-second timer raises the timeout by one, and each RSSI report sets it back to zero.
 */
#include "app/ios_device.h"

IOSDevice::IOSDevice() = default;

IOSDevice::~IOSDevice() {
    // The counter refers to this record without owning it.
    if (timer_) timer_->invalidate();
}

void IOSDevice::set_rssi(int rssi) {
    // An observer may drop the last owner of this record.
    auto keep_alive = weak_from_this().lock();
    observable_.assign("rssi", rssi_, rssi);
    if (authorized_) set_timeout(0);
}

void IOSDevice::set_authorized(bool authorized) {
    authorized_ = authorized;
    // Invalidating before rescheduling leaves at most one counting timer, so authorizing twice
    // does not count two seconds a second.
    if (timer_) timer_->invalidate();
    if (!authorized) return;
    timer_ = platform::RunLoopTimer::scheduled_timer(1.0, true, [this](platform::RunLoopTimer&) { _count_second(); });
}

void IOSDevice::_count_second() {
    auto keep_alive = weak_from_this().lock();
    set_timeout(timeout_ + 1);
}

void IOSDevice::set_timeout(int timeout) {
    observable_.assign("timeout", timeout_, timeout);
}

void IOSDevice::set_charge(int charge) {
    observable_.assign("charge", charge_, charge);
}

std::string IOSDevice::formatted_charge() const {
    // A charge of -1 shows as "n/a"; 80 shows as "80%".
    if (charge_ == -1) return "n/a";
    return std::to_string(charge_) + "%";
}
