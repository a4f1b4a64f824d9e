#pragma once

#include <memory>
#include <string>

#include "platform/system/bundle_class.h"

namespace platform {

// A code bundle that was loaded from a path of the system.
class LoadableBundle {
public:
    virtual ~LoadableBundle() = default;

    virtual std::string path() const = 0;
    // The bundle's principal class, or null when it names none.
    virtual std::shared_ptr<BundleClass> principal_class() = 0;
};

}  // namespace platform
