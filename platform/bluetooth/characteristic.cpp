/*
 * Formats a characteristic as "<Characteristic UUID=…, value=<…>, notifying=yes|no>", with
 * "(none)" before any value; lists go through list_description.
 */
#include "platform/bluetooth/characteristic.h"

namespace platform {

std::string Characteristic::description() const {
    return "<Characteristic UUID=" + uuid_.UUIDString() + ", value=" + (value_ ? hex_description(*value_) : "(none)") +
           ", notifying=" + (notifying_ ? "yes" : "no") + ">";
}

std::string Characteristic::description(const std::vector<std::shared_ptr<Characteristic>>& list) {
    return list_description(list);
}

}  // namespace platform
