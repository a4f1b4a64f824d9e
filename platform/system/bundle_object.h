#pragma once

#include <any>
#include <string>

namespace platform {

// An instance of a class that a loaded bundle provides.
class BundleObject {
public:
    virtual ~BundleObject() = default;

    virtual bool responds_to_selector(const std::string& selector) const = 0;
    // Sends the action named by `selector` with `object` as its argument. An
    // object that does not answer the selector ignores it.
    virtual void perform_selector_with_object(const std::string& selector, const std::any& object) = 0;
};

}  // namespace platform
