#pragma once

#include <memory>
#include <string>

#include "platform/system/bundle_object.h"

namespace platform {

// A class provided by a loaded bundle.
class BundleClass {
public:
    virtual ~BundleClass() = default;

    virtual std::string name() const = 0;
    // A new instance, or null when the class refuses to make one.
    virtual std::shared_ptr<BundleObject> alloc_init() = 0;
};

}  // namespace platform
