#pragma once

#include <memory>

#include "platform/backends/backend_kind.h"
#include "platform/backends/installed_backends.h"

namespace platform {

// The one place that chooses the platform: installs the backend of every
// facility at once (clock, user defaults, Bluetooth central, window system
// and every system facility) and answers a guard that puts back what was
// installed before. The simulated kind installs a fresh simulated world on a
// new virtual clock. The linux kind installs the real clock, QSettings, the
// Qt window system, syslog and the session backends on the system and session
// buses (install_linux_backends); a facility without a Linux backend yet
// stays uninstalled, so using it throws std::logic_error naming it.
// The linux kind needs a QCoreApplication, on whose thread it runs.
InstalledBackends install_backends(BackendKind kind);

// The simulated kind on a virtual clock of the caller's (the simulator's
// clock reports after each task).
InstalledBackends install_simulated_backends(std::shared_ptr<VirtualClock> clock);

// The linux kind on buses of the caller's: logind on `system_bus`, the
// desktop's screen saver on `session_bus`. A bus that is not connected, or
// lacks the service, leaves the program running: each call of the facilities
// that need it then fails with one line in the system log.
InstalledBackends install_linux_backends(const QDBusConnection& system_bus, const QDBusConnection& session_bus);

}  // namespace platform
