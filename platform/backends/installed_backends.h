#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/backends/backend_kind.h"
#include "platform/backends/simulated_backends.h"
#include "platform/bluetooth/central_manager.h"

class QDBusConnection;

namespace platform {

class InstalledBackends;
InstalledBackends install_backends(BackendKind kind);
InstalledBackends install_simulated_backends(std::shared_ptr<VirtualClock> clock);
InstalledBackends install_linux_backends(const QDBusConnection& system_bus, const QDBusConnection& session_bus);

// What install_backends put in place. While it lives the backends stay
// installed; destroying it puts back exactly what every facility had before,
// in the reverse order of installation.
class [[nodiscard]] InstalledBackends {
public:
    InstalledBackends() = default;
    InstalledBackends(InstalledBackends&& other) noexcept;
    InstalledBackends& operator=(InstalledBackends&& other) noexcept;
    InstalledBackends(const InstalledBackends&) = delete;
    InstalledBackends& operator=(const InstalledBackends&) = delete;
    ~InstalledBackends();

    // The simulated parts; none for the linux kind.
    const std::optional<SimulatedBackends>& simulated() const { return simulated_; }

    // Puts the previous backends back now (once).
    void restore();

private:
    friend InstalledBackends install_backends(BackendKind kind);
    friend InstalledBackends install_simulated_backends(std::shared_ptr<VirtualClock> clock);
    friend InstalledBackends install_linux_backends(const QDBusConnection& system_bus,
                                                    const QDBusConnection& session_bus);

    // Installs the backend of one facility, remembering the one it replaces.
    template <class T, class Backend>
    void install(std::shared_ptr<Backend> backend) {
        auto previous = T::install(std::move(backend));
        restorers_.push_back([previous]() mutable { T::install(std::move(previous)); });
    }
    void install_central_factory(CentralManager::Factory factory);
    void install_simulated_system(std::shared_ptr<SimulatedSystem> system);
    void install_simulated_world(std::shared_ptr<SimulatedBluetoothWorld> world);

    std::vector<std::function<void()>> restorers_;
    std::optional<SimulatedBackends> simulated_;
};

}  // namespace platform
