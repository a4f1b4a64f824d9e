#pragma once

#include <string>
#include <vector>

#include "platform/system/login_items.h"

namespace platform {

// The simulated login items: a list of identifiers. A test can make registration fail (as for an application that
// does not run from an applications folder).
class SimulatedLoginItems : public LoginItems {
public:
    // The failure of a refused registration.
    static constexpr const char* kRefusal = "The login item could not be registered.";

    bool is_registered(const std::string& identifier) override;
    Status register_item(const std::string& identifier) override;
    Status unregister_item(const std::string& identifier) override;

    void set_refuses_registration(bool refuses) { refuses_ = refuses; }
    bool is_enabled(const std::string& identifier) const;
    // Every registered identifier, in registration order.
    const std::vector<std::string>& items() const { return items_; }

private:
    bool refuses_ = false;
    std::vector<std::string> items_;
};

}  // namespace platform
