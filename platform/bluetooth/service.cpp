#include "platform/bluetooth/service.h"

namespace platform {

std::string Service::description() const {
    std::string out = "<Service UUID=" + uuid_.UUIDString();
    if (characteristics_) out += ", characteristics=" + std::to_string(characteristics_->size());
    return out + ">";
}

std::string Service::description(const std::vector<std::shared_ptr<Service>>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += list[i] ? list[i]->description() : "(none)";
    }
    return out + "]";
}

}  // namespace platform
