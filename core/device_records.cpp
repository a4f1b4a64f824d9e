#include "core/device_records.h"

#include <atomic>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// Text equality for the scan: identifiers have one length and differ within
// their first or last eight characters, so most comparisons end after two
// word loads, without a call.
bool same_text(const std::string& a, const std::string& b) {
    const std::size_t size = a.size();
    if (size != b.size()) return false;
    if (size >= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + size - 8, 8);
        std::memcpy(&y, b.data() + size - 8, 8);
        if (x != y) return false;
        std::memcpy(&x, a.data(), 8);
        std::memcpy(&y, b.data(), 8);
        if (x != y) return false;
    }
    return std::memcmp(a.data(), b.data(), size) == 0;
}

}  // namespace

std::size_t DeviceRecords::IdentifierHash::operator()(const std::string& text) const {
    const std::size_t size = text.size();
    if (size < 8) return std::hash<std::string_view>()(text);
    std::uint64_t head, tail;
    std::memcpy(&head, text.data(), 8);
    std::memcpy(&tail, text.data() + size - 8, 8);
    std::uint64_t h = (tail ^ (head * 0x9E3779B97F4A7C15ULL) ^ size) * 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::size_t>(h ^ (h >> 31));
}

namespace {

std::uint64_t next_stamp() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

DeviceRecords::DeviceRecords(std::string rssi_notification_name)
    : rssi_notification_name_(std::move(rssi_notification_name)),
      stamp_(next_stamp()),
      stamped_revision_(IOSDevice::identifier_revision()) {}

std::uint64_t DeviceRecords::stamp() const {
    if (stamped_revision_ != IOSDevice::identifier_revision()) {
        stamped_revision_ = IOSDevice::identifier_revision();
        stamp_ = next_stamp();
    }
    return stamp_;
}

std::shared_ptr<const DeviceRecords::Entry> DeviceRecords::find(platform::Peripheral& peripheral) const {
    const std::uint64_t now = stamp();
    const auto& tag = peripheral.tag();
    if (tag.stamp == now) {
        if (auto kept = std::static_pointer_cast<const Entry>(tag.object.lock())) return kept;
    }
    auto entry = find(peripheral.identifier().UUIDString());
    // A record added later cannot take the place of the one found (the
    // first with the identifier wins), so adding leaves the stamp. Nothing
    // is kept for a peripheral without a record: the record it gets next
    // is added for it.
    if (entry) peripheral.set_tag({entry, now});
    return entry;
}

std::shared_ptr<const DeviceRecords::Entry> DeviceRecords::find(const std::string& identifier) const {
    if (devices_.size() <= kScanLimit) return scan(identifier);
    if (!index_valid_ || indexed_revision_ != IOSDevice::identifier_revision()) rebuild_index();
    auto found = index_.find(identifier);
    return found == index_.end() ? nullptr : found->second;
}

std::shared_ptr<const DeviceRecords::Entry> DeviceRecords::scan(const std::string& identifier) const {
    for (const auto& entry : entries_) {
        const auto& known = entry->device->identifier();
        if (known && same_text(*known, identifier)) return entry;
    }
    return nullptr;
}

void DeviceRecords::add(const std::shared_ptr<IOSDevice>& device) {
    auto entry =
        std::make_shared<Entry>(Entry{device, platform::Notification{rssi_notification_name_, std::any(device), {}}});
    devices_.push_back(device);
    entries_.push_back(entry);
    // The index stays valid when the only identifier assigned since it was
    // built is this record's own.
    const std::uint64_t revision = IOSDevice::identifier_revision();
    if (index_valid_ && indexed_revision_ + 1 == revision && device->identifier_assigned_at() == revision) {
        indexed_revision_ = revision;
        if (device->identifier()) index_.try_emplace(*device->identifier(), std::move(entry));
    } else {
        index_valid_ = false;
    }
}

void DeviceRecords::remove_if(const std::function<bool(const std::shared_ptr<IOSDevice>&)>& remove) {
    std::erase_if(entries_, [&](const std::shared_ptr<const Entry>& entry) { return remove(entry->device); });
    devices_.clear();
    for (const auto& entry : entries_) devices_.push_back(entry->device);
    index_valid_ = false;
    stamp_ = next_stamp();
}

void DeviceRecords::clear() {
    devices_.clear();
    entries_.clear();
    index_.clear();
    index_valid_ = false;
    stamp_ = next_stamp();
}

void DeviceRecords::rebuild_index() const {
    index_.clear();
    index_.reserve(entries_.size());
    // try_emplace keeps the first record of an identifier, as a scan finds it.
    for (const auto& entry : entries_)
        if (const auto& identifier = entry->device->identifier()) index_.try_emplace(*identifier, entry);
    indexed_revision_ = IOSDevice::identifier_revision();
    index_valid_ = true;
}
