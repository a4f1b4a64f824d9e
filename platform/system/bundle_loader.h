#pragma once

#include <memory>
#include <string>

#include "platform/runtime/facility.h"
#include "platform/system/loadable_bundle.h"

namespace platform {

// Loads code bundles of the system by path; the screen-lock action of the
// system lives in one of them.
class BundleLoader : public Facility<BundleLoader> {
public:
    static constexpr const char* kFacilityName = "bundle loader";

    virtual ~BundleLoader() = default;

    // The bundle at `path`, or null when there is none.
    virtual std::shared_ptr<LoadableBundle> bundle_with_path(const std::string& path) = 0;
};

}  // namespace platform
