/*
 * Formats a service as "<Service UUID=…>", adding the characteristic count once it is discovered,
 * so an empty discovery shows "characteristics=0".
 */
#include "platform/bluetooth/service.h"

namespace platform {

std::string Service::description() const {
    std::string out = "<Service UUID=" + uuid_.UUIDString();
    if (characteristics_) out += ", characteristics=" + std::to_string(characteristics_->size());
    return out + ">";
}

std::string Service::description(const std::vector<std::shared_ptr<Service>>& list) {
    return list_description(list);
}

}  // namespace platform
