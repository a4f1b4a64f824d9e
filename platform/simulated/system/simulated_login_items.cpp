/*
 * Keeps registered login items as identifiers in registration order, without duplicates; while
 * refusal is set, registering and unregistering fail with kRefusal and leave the list as it was.
 */
#include "platform/simulated/system/simulated_login_items.h"

#include <algorithm>

namespace platform {

bool SimulatedLoginItems::is_registered(const std::string& identifier) {
    return is_enabled(identifier);
}

Status SimulatedLoginItems::register_item(const std::string& identifier) {
    if (refuses_) return Status::failure(kRefusal);
    if (!is_enabled(identifier)) items_.push_back(identifier);
    return Status::success();
}

Status SimulatedLoginItems::unregister_item(const std::string& identifier) {
    if (refuses_) return Status::failure(kRefusal);
    // Removing an identifier that is not registered still succeeds.
    std::erase(items_, identifier);
    return Status::success();
}

bool SimulatedLoginItems::is_enabled(const std::string& identifier) const {
    return std::find(items_.begin(), items_.end(), identifier) != items_.end();
}

}  // namespace platform
