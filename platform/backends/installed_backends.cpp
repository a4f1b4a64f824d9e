/*
 * Hands ownership of installed backends between objects and undoes installations: a move leaves
 * the source empty so its destructor restores nothing, and restore runs the restorers newest
 * first.
 */
#include "platform/backends/installed_backends.h"

#include <utility>

namespace platform {

InstalledBackends::InstalledBackends(InstalledBackends&& other) noexcept
    : restorers_(std::exchange(other.restorers_, {})), simulated_(std::exchange(other.simulated_, std::nullopt)) {}

InstalledBackends& InstalledBackends::operator=(InstalledBackends&& other) noexcept {
    if (this != &other) {
        restore();
        restorers_ = std::exchange(other.restorers_, {});
        simulated_ = std::exchange(other.simulated_, std::nullopt);
    }
    return *this;
}

InstalledBackends::~InstalledBackends() {
    restore();
}

void InstalledBackends::restore() {
    // Emptying the member before running the restorers makes a second call do nothing.
    auto restorers = std::exchange(restorers_, {});
    for (auto it = restorers.rbegin(); it != restorers.rend(); ++it) (*it)();
    simulated_.reset();
}

}  // namespace platform
