#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ios_device.h"
#include "platform/bluetooth/peripheral.h"
#include "platform/notifications/notification_center.h"

// The BLE central's records in order of first sighting, found by peripheral
// identifier. Every advertisement report looks a record up, so beyond a
// handful of records the look-up goes through an index instead of a scan;
// each record's RSSI notification is built once, so a report allocates
// nothing.
//
// The index follows identifier assignments made anywhere (it is rebuilt when
// IOSDevice::identifier_revision() moves), so it always finds what a scan in
// list order would: the first record whose identifier is the text asked for.
class DeviceRecords {
public:
    using DeviceList = std::vector<std::shared_ptr<IOSDevice>>;

    // One record and the RSSI notification posted for it on every report.
    struct Entry {
        std::shared_ptr<IOSDevice> device;
        platform::Notification rssi_notification;
    };

    // Up to this many records a scan is cheaper than hashing the identifier.
    static constexpr std::size_t kScanLimit = 10;

    explicit DeviceRecords(std::string rssi_notification_name);

    const DeviceList& devices() const { return devices_; }
    std::size_t size() const { return devices_.size(); }

    // The first record with this identifier, or null. The entry is shared so
    // that a caller may keep it while observers change the list.
    std::shared_ptr<const Entry> find(const std::string& identifier) const;
    // The same for the peripheral's identifier. The entry found is kept with
    // the peripheral, and taken from there by the next look-ups until the
    // stamp moves: a crowd's thousands of reports a second then cost no
    // look-up each.
    std::shared_ptr<const Entry> find(platform::Peripheral& peripheral) const;
    // Moves whenever a look-up may answer otherwise: a record removed, the
    // list cleared, an identifier assigned anywhere. No two lists, nor two
    // states of one list, share a stamp.
    std::uint64_t stamp() const;
    // Appends a record that has been given its identifier.
    void add(const std::shared_ptr<IOSDevice>& device);
    // Removes every record for which `remove` is true; the order of the others stays.
    void remove_if(const std::function<bool(const std::shared_ptr<IOSDevice>&)>& remove);
    void clear();

private:
    // Identifiers are 36-character UUID texts that differ within their first
    // or last eight characters: two word loads make a good hash. Not
    // noexcept, so that the index keeps each entry's hash beside it
    // (libstdc++ does so for such hashes): a look-up then compares hashes
    // instead of reading other entries' texts, which a crowd of phones
    // leaves far out of the cache.
    struct IdentifierHash {
        std::size_t operator()(const std::string& text) const;
    };

    std::shared_ptr<const Entry> scan(const std::string& identifier) const;
    void rebuild_index() const;

    std::string rssi_notification_name_;
    DeviceList devices_;
    // Parallel to devices_.
    std::vector<std::shared_ptr<const Entry>> entries_;
    // A cache of the list, built on the first look-up that needs it.
    mutable std::unordered_map<std::string, std::shared_ptr<const Entry>, IdentifierHash> index_;
    // The identifier revision the index was built for, if it is valid.
    mutable std::uint64_t indexed_revision_ = 0;
    mutable bool index_valid_ = false;
    mutable std::uint64_t stamp_;
    // The identifier revision stamp_ was made at.
    mutable std::uint64_t stamped_revision_;
};
