/*
 * Gives the process-wide bundle loader; shared() installs the simulated default on first use, and
 * install() returns the loader it replaced.
 */
#include "platform/system/bundle_loader.h"

#include "platform/system/backend_slot.h"
#include "platform/system/simulated_system.h"

namespace platform {

BundleLoader& BundleLoader::shared() {
    return *backend_slot<BundleLoader>().get(SimulatedSystem::install_default);
}

std::shared_ptr<BundleLoader> BundleLoader::install(std::shared_ptr<BundleLoader> loader) {
    return backend_slot<BundleLoader>().install(std::move(loader));
}

}  // namespace platform
