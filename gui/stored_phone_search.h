#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/ios_device.h"
#include "platform/notifications/notification_center.h"

// Listens to the central until it reads the stored phone: the first record
// whose unique identifier matches and whose name is read as well, since
// only such a record can be stored as the linked phone. The unique
// identifier can be read before the name, so both reads are heard. The
// search ends when it is destroyed, which `found` may do.
class StoredPhoneSearch {
public:
    using Found = std::function<void(const std::shared_ptr<IOSDevice>& record)>;

    StoredPhoneSearch(std::optional<std::string> unique_id, Found found);
    StoredPhoneSearch(const StoredPhoneSearch&) = delete;
    StoredPhoneSearch& operator=(const StoredPhoneSearch&) = delete;

private:
    void heard(const platform::Notification& notification) const;

    std::optional<std::string> unique_id_;
    Found found_;
    platform::Observation by_unique_id_;
    platform::Observation by_name_;
};
