/*
 * Formats a peripheral as "<Peripheral identifier=…, name="…", state=…>", showing "(none)" when
 * there is no name.
 */
#include "platform/bluetooth/peripheral.h"

namespace platform {

std::string Peripheral::description() const {
    return "<Peripheral identifier=" + identifier_.UUIDString() +
           ", name=" + (name_ ? "\"" + *name_ + "\"" : "(none)") + ", state=" + to_string(state_) + ">";
}

}  // namespace platform
