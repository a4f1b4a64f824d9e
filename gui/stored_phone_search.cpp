/*
 * Sends the central's unique-identifier and name notifications to one handler. That handler gives
 * a record to `found` only when the record matches the wanted identifier and already has a name.
 */
#include "gui/stored_phone_search.h"

#include <any>

#include "core/bluetooth.h"

StoredPhoneSearch::StoredPhoneSearch(std::optional<std::string> unique_id, Found found)
    : unique_id_(std::move(unique_id)), found_(std::move(found)) {
    auto& center = platform::NotificationCenter::default_center();
    auto hear = [this](const platform::Notification& notification) { heard(notification); };
    by_unique_id_ = center.observe(Bluetooth::DidUpdateUniqueIDForDeviceNotification, hear);
    by_name_ = center.observe(Bluetooth::DidUpdateNameForDeviceNotification, hear);
}

void StoredPhoneSearch::heard(const platform::Notification& notification) const {
    auto* record = std::any_cast<std::shared_ptr<IOSDevice>>(&notification.object);
    // No match comes from an object that is not a record, a null record, a search with no wanted
    // identifier, or a record still without a name.
    if (!record || !*record || !unique_id_ || (*record)->unique_id() != unique_id_ || !(*record)->name()) return;
    // `found` may end this search: it runs on copies.
    Found found = found_;
    std::shared_ptr<IOSDevice> match = *record;
    found(match);
}
