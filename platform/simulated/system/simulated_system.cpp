/*
 * Builds the simulated system's parts wired to one another and installs a system into every
 * facility under a process-wide mutex; a static shared_ptr keeps the installed system alive until
 * the next install.
 */
#include "platform/simulated/system/simulated_system.h"

#include <unistd.h>

#include <mutex>

namespace platform {
namespace {

std::mutex& installed_mutex() {
    // It is allocated and never deleted, so it is never destroyed and stays usable while static
    // objects are torn down at exit.
    static auto* m = new std::mutex();
    return *m;
}

std::shared_ptr<SimulatedSystem>& installed_system() {
    // This is also never destroyed, so the installed system is not torn down at exit.
    static auto* system = new std::shared_ptr<SimulatedSystem>();
    return *system;
}

// Installs `backend` as the facility's backend (none clears it).
template <class Facility, class Backend>
void install_facility(const std::shared_ptr<Backend>& backend) {
    Facility::install(backend);
}

}  // namespace

// Members are initialised in declaration order, so user_ exists before screen_, and screen_ exists
// before interpreter_ and screen_controls_; each one receives a pointer that is already built.
SimulatedSystem::SimulatedSystem()
    : user_(std::make_shared<SimulatedUserAccount>(::geteuid(), kUserName)),
      screen_(std::make_shared<SimulatedScreen>(user_)),
      interpreter_(std::make_shared<SimulatedScriptInterpreter>(screen_)),
      identity_authority_(std::make_shared<SimulatedIdentityAuthority>()),
      screen_controls_(std::make_shared<SimulatedScreenControls>(screen_)),
      keychain_(std::make_shared<SimulatedKeychain>()),
      login_items_(std::make_shared<SimulatedLoginItems>()),
      bluetooth_power_(std::make_shared<SimulatedBluetoothControllerPower>()),
      power_assertions_(std::make_shared<SimulatedPowerAssertions>()),
      process_activity_(std::make_shared<SimulatedProcessActivity>()),
      system_log_(std::make_shared<SimulatedSystemLog>()) {
    identity_authority_->add_account(user_);
}

void SimulatedSystem::install_facilities(SimulatedSystem* system) {
    // Every facility gets its backend from `system`, or none without one.
    auto of = [system](auto member) { return system ? system->*member : nullptr; };
    install_facility<ScreenLocker>(of(&SimulatedSystem::screen_controls_));
    install_facility<DisplayWaker>(of(&SimulatedSystem::screen_controls_));
    install_facility<ScreenState>(of(&SimulatedSystem::screen_controls_));
    install_facility<ScriptRunner>(of(&SimulatedSystem::interpreter_));
    install_facility<IdentityAuthority>(of(&SimulatedSystem::identity_authority_));
    install_facility<Keychain>(of(&SimulatedSystem::keychain_));
    install_facility<LoginItems>(of(&SimulatedSystem::login_items_));
    install_facility<BluetoothControllerPower>(of(&SimulatedSystem::bluetooth_power_));
    install_facility<PowerAssertions>(of(&SimulatedSystem::power_assertions_));
    install_facility<ProcessActivity>(of(&SimulatedSystem::process_activity_));
    install_facility<SystemLog>(of(&SimulatedSystem::system_log_));
}

std::shared_ptr<SimulatedSystem> SimulatedSystem::install(std::shared_ptr<SimulatedSystem> system) {
    std::lock_guard<std::mutex> lock(installed_mutex());
    // Facilities are switched before the stored system is swapped, and the previous system is
    // handed back instead of being released inside the lock.
    install_facilities(system.get());
    std::swap(installed_system(), system);
    return system;
}

std::shared_ptr<SimulatedSystem> SimulatedSystem::installed() {
    std::lock_guard<std::mutex> lock(installed_mutex());
    return installed_system();
}

}  // namespace platform
