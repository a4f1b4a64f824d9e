#include "platform/simulated/system/simulated_system.h"

#include <unistd.h>

#include <mutex>

#include "platform/simulated/bluetooth/simulated_bluetooth_world.h"

namespace platform {
namespace {

std::mutex& installed_mutex() {
    static auto* m = new std::mutex();
    return *m;
}

std::shared_ptr<SimulatedSystem>& installed_system() {
    static auto* system = new std::shared_ptr<SimulatedSystem>();
    return *system;
}

// Installs `backend` as the facility's backend (none clears it).
template <class Facility, class Backend>
void install_facility(const std::shared_ptr<Backend>& backend) {
    Facility::install(backend);
}

}  // namespace

SimulatedSystem::SimulatedSystem()
    : user_(std::make_shared<SimulatedUserAccount>(::geteuid(), kUserName)),
      screen_(std::make_shared<SimulatedScreen>(user_)),
      interpreter_(std::make_shared<SimulatedScriptInterpreter>(screen_)),
      identity_authority_(std::make_shared<SimulatedIdentityAuthority>()),
      bundle_loader_(std::make_shared<SimulatedBundleLoader>()),
      device_registry_(std::make_shared<SimulatedDeviceRegistry>()),
      process_runner_(std::make_shared<SimulatedProcessRunner>()),
      keychain_(std::make_shared<SimulatedKeychain>()),
      login_items_(std::make_shared<SimulatedLoginItems>()),
      bluetooth_power_(std::make_shared<SimulatedBluetoothControllerPower>()),
      power_assertions_(std::make_shared<SimulatedPowerAssertions>()),
      process_activity_(std::make_shared<SimulatedProcessActivity>()),
      system_log_(std::make_shared<SimulatedSystemLog>()) {
    identity_authority_->add_account(user_);
    radio_power_link_ = bluetooth_power_->on_change([](bool powered) {
        SimulatedBluetoothWorld::shared().set_power(powered ? CentralManagerState::powered_on
                                                            : CentralManagerState::powered_off);
    });

    auto screen = screen_;
    bundle_loader_->add_bundle(kScreenLockBundlePath, kScreenLockPrincipalClass,
                               {{kScreenLockAction, [screen](const std::any&) { screen->request_lock(); }}});
    device_registry_->add_entry(kDisplayEntryPath, [screen](const std::string& key, const Value& value) {
        if (key != kDisplayIdleProperty || !value.is_bool()) return false;
        if (value.as_bool()) {
            screen->sleep_display();
        } else {
            screen->wake_display();
        }
        return true;
    });

    auto interpreter = interpreter_;
    process_runner_->add_program(kScriptRunnerPath, [interpreter](const std::vector<std::string>& arguments,
                                                                  const std::optional<std::string>& standard_input) {
        return interpreter->run(arguments, standard_input);
    });
}

void SimulatedSystem::install_facilities(SimulatedSystem* system) {
    // Every facility gets its backend from `system`, or none without one.
    auto of = [system](auto member) { return system ? system->*member : nullptr; };
    install_facility<BundleLoader>(of(&SimulatedSystem::bundle_loader_));
    install_facility<DeviceRegistry>(of(&SimulatedSystem::device_registry_));
    install_facility<ProcessRunner>(of(&SimulatedSystem::process_runner_));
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
    install_facilities(system.get());
    std::swap(installed_system(), system);
    return system;
}

std::shared_ptr<SimulatedSystem> SimulatedSystem::installed() {
    std::lock_guard<std::mutex> lock(installed_mutex());
    return installed_system();
}

}  // namespace platform
