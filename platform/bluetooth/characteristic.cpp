#include "platform/bluetooth/characteristic.h"

namespace platform {

std::string Characteristic::description() const {
    return "<Characteristic UUID=" + uuid_.UUIDString() + ", value=" + (value_ ? hex_description(*value_) : "(none)") +
           ", notifying=" + (notifying_ ? "yes" : "no") + ">";
}

std::string Characteristic::description(const std::vector<std::shared_ptr<Characteristic>>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += list[i] ? list[i]->description() : "(none)";
    }
    return out + "]";
}

}  // namespace platform
