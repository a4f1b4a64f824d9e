/*
 * Tests install_backends and the parsing of the backend kind. install_backends installs a
 * simulated or Linux implementation for each platform facility. It returns a guard that puts back
 * whatever was installed before, either when destroyed or on an explicit restore. snapshot records
 * each facility's installed instance, the simulated system and Bluetooth world, and whether a
 * central manager factory exists, so tests can compare before, during and after.
 * backend_kind_from_text maps the environment text and build type to a kind, or throws
 * invalid_argument.
 */
#include "platform/backends/install_backends.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/linux/autostart/xdg_autostart_entry.h"
#include "platform/linux/bluetooth/bluez_central_manager.h"
#include "platform/linux/bluetooth/bluez_controller_power.h"
#include "platform/linux/pam/pam_password_check.h"
#include "platform/linux/secrets/secret_service_keychain.h"
#include "platform/linux/session/linux_process_activity.h"
#include "platform/linux/session/linux_screen_state.h"
#include "platform/linux/session/linux_script_runner.h"
#include "platform/linux/session/logind_power_assertions.h"
#include "platform/linux/session/logind_screen_locker.h"
#include "platform/linux/session/screen_saver_display_waker.h"
#include "platform/linux/system/syslog_system_log.h"
#include "platform/linux/x11/x11_embedding_tray.h"
#include "platform/qt/defaults/qsettings_user_defaults.h"
#include "platform/qt/runtime/real_clock.h"
#include "platform/qt/ui/qt_window_system.h"
#include "platform/simulated/bluetooth/simulated_central_manager.h"
#include "platform/system/bluetooth_controller_power.h"
#include "platform/system/display_waker.h"
#include "platform/system/identity_authority.h"
#include "platform/system/keychain.h"
#include "platform/system/login_items.h"
#include "platform/system/power_assertions.h"
#include "platform/system/process_activity.h"
#include "platform/system/screen_locker.h"
#include "platform/system/screen_state.h"
#include "platform/system/script_runner.h"
#include "platform/system/system_log.h"
#include "platform/ui/embedding_tray.h"

namespace {

using platform::BackendKind;

// What every facility has installed at one moment (null where nothing is).
struct Snapshot {
    // One entry per facility, in the fixed order snapshot lists them, so element-wise equality
    // compares like with like.
    std::vector<const void*> backends;
    std::shared_ptr<platform::SimulatedSystem> simulated_system;
    std::shared_ptr<platform::SimulatedBluetoothWorld> world;
    bool has_central_factory = false;

    // The defaulted equality compares all four fields, so a change in any facility makes two
    // snapshots differ.
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

template <class T>
const void* backend_of() {
    // Null when the facility is uninstalled, otherwise the address of the shared instance.
    // Instances are compared by identity, not by content.
    return T::installed() ? static_cast<const void*>(T::shared_pointer().get()) : nullptr;
}

Snapshot snapshot() {
    Snapshot s;
    s.backends = {backend_of<platform::Clock>(),
                  backend_of<platform::UserDefaults>(),
                  backend_of<platform::WindowSystem>(),
                  backend_of<platform::EmbeddingTray>(),
                  backend_of<platform::ScreenLocker>(),
                  backend_of<platform::DisplayWaker>(),
                  backend_of<platform::ScreenState>(),
                  backend_of<platform::ScriptRunner>(),
                  backend_of<platform::IdentityAuthority>(),
                  backend_of<platform::Keychain>(),
                  backend_of<platform::LoginItems>(),
                  backend_of<platform::BluetoothControllerPower>(),
                  backend_of<platform::PowerAssertions>(),
                  backend_of<platform::ProcessActivity>(),
                  backend_of<platform::SystemLog>()};
    s.simulated_system = platform::SimulatedSystem::installed();
    s.world = platform::SimulatedBluetoothWorld::shared_pointer();
    // The factory can only be read by swapping it out. It is swapped for null and reinstalled at
    // once, so snapshot leaves it as it found it.
    auto factory = platform::CentralManager::install_factory(nullptr);
    s.has_central_factory = static_cast<bool>(factory);
    platform::CentralManager::install_factory(std::move(factory));
    return s;
}

TEST(InstallBackends, TheSimulatedKindInstallsEveryFacilityAndItsGuardRestoresThePreviousOnes) {
    // A mixture the guard must give back as it was: one facility replaced
    // by hand, one uninstalled.
    auto own_log = std::make_shared<platform::SimulatedSystemLog>();
    // The log is replaced by a hand-made instance and the keychain is uninstalled for this scope.
    // The guard must therefore restore both a non-default slot and an empty one.
    platform::ScopedFacility<platform::SystemLog> own(own_log);
    platform::ScopedFacility<platform::Keychain> none(nullptr);
    const Snapshot before = snapshot();
    {
        auto backends = platform::install_backends(BackendKind::simulated);
        ASSERT_TRUE(backends.simulated().has_value());
        // Only the simulated kind has parts. The checks show each facility is the matching part's
        // instance, and several facilities come from one SimulatedSystem.
        const auto& parts = *backends.simulated();
        EXPECT_EQ(&platform::Clock::shared(), parts.clock.get());
        EXPECT_EQ(&platform::UserDefaults::shared(), parts.defaults.get());
        EXPECT_EQ(&platform::WindowSystem::shared(), parts.windows.get());
        EXPECT_EQ(&platform::EmbeddingTray::shared(), parts.tray.get());
        EXPECT_EQ(platform::SimulatedBluetoothWorld::shared_pointer(), parts.world);
        EXPECT_EQ(platform::SimulatedSystem::installed(), parts.system);
        EXPECT_EQ(&platform::Keychain::shared(), &parts.system->keychain());
        EXPECT_EQ(&platform::SystemLog::shared(), &parts.system->system_log());
        EXPECT_EQ(&platform::LoginItems::shared(), &parts.system->login_items());
        EXPECT_EQ(&platform::ScreenState::shared(), &parts.system->screen_controls());
        EXPECT_EQ(&platform::ScriptRunner::shared(), &parts.system->script_interpreter());
        // The installed factory makes simulated central managers.
        auto central = platform::CentralManager::create({});
        EXPECT_NE(std::dynamic_pointer_cast<platform::SimulatedCentralManager>(central), nullptr);
        EXPECT_NE(snapshot(), before);
    }
    // Once the guard is destroyed everything matches again, including the hand-made log and the
    // empty keychain slot.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(platform::SystemLog::shared_pointer(), own_log);
    EXPECT_FALSE(platform::Keychain::installed());
}

TEST(InstallBackends, TheLinuxKindInstallsTheRealOnesAndLeavesTheRestUninstalled) {
    const Snapshot before = snapshot();
    {
        auto backends = platform::install_backends(BackendKind::linux);
        // The Linux kind returns no simulated parts, so each facility is checked by its dynamic
        // type instead.
        EXPECT_FALSE(backends.simulated().has_value());
        EXPECT_NE(dynamic_cast<platform::RealClock*>(&platform::Clock::shared()), nullptr);
        EXPECT_NE(dynamic_cast<platform::QSettingsUserDefaults*>(&platform::UserDefaults::shared()), nullptr);
        EXPECT_NE(dynamic_cast<platform::QtWindowSystem*>(&platform::WindowSystem::shared()), nullptr);
        EXPECT_NE(dynamic_cast<platform::X11EmbeddingTray*>(&platform::EmbeddingTray::shared()), nullptr);
        EXPECT_NE(dynamic_cast<platform::SyslogSystemLog*>(&platform::SystemLog::shared()), nullptr);
        EXPECT_NE(dynamic_cast<platform::PamPasswordCheck*>(&platform::IdentityAuthority::shared()), nullptr);
        EXPECT_NE(dynamic_cast<platform::SecretServiceKeychain*>(&platform::Keychain::shared()), nullptr);
        auto* login_items = dynamic_cast<platform::XdgAutostartEntry*>(&platform::LoginItems::shared());
        ASSERT_NE(login_items, nullptr);
        // The entry lands in the user's autostart folder.
        EXPECT_EQ(login_items->file_path("com.velmora.Tarnwick-app-launcher"),
                  platform::XdgAutostartEntry::default_autostart_dir() +
                      QStringLiteral("/com.velmora.Tarnwick-app-launcher.desktop"));
        EXPECT_NE(dynamic_cast<platform::BluezControllerPower*>(&platform::BluetoothControllerPower::shared()),
                  nullptr);
        // Made on the system bus, or reporting "unsupported" where there is none: never a throw.
        std::shared_ptr<platform::CentralManager> central;
        EXPECT_NO_THROW(central = platform::CentralManager::create({}));
        // Even where no system bus exists, the manager made is still the BlueZ one.
        EXPECT_NE(std::dynamic_pointer_cast<platform::BluezCentralManager>(central), nullptr);
        EXPECT_NE(dynamic_cast<platform::LinuxScreenState*>(&platform::ScreenState::shared()), nullptr);
        EXPECT_NE(dynamic_cast<platform::LogindScreenLocker*>(&platform::ScreenLocker::shared()), nullptr);
        EXPECT_NE(dynamic_cast<platform::LinuxScriptRunner*>(&platform::ScriptRunner::shared()), nullptr);
        EXPECT_NE(dynamic_cast<platform::ScreenSaverDisplayWaker*>(&platform::DisplayWaker::shared()), nullptr);
        EXPECT_NE(dynamic_cast<platform::LogindPowerAssertions*>(&platform::PowerAssertions::shared()), nullptr);
        EXPECT_NE(dynamic_cast<platform::LinuxProcessActivity*>(&platform::ProcessActivity::shared()), nullptr);
    }
    // Leaving the scope restores the previous state, including the simulated system and Bluetooth
    // world that the Linux kind does not install.
    EXPECT_EQ(snapshot(), before);
}

TEST(InstallBackends, RestoringEarlyOrMovingTheGuardRestoresOnce) {
    const Snapshot before = snapshot();
    auto backends = platform::install_backends(BackendKind::simulated);
    // Moving hands the restore duty to the new guard. The second restore leaves the snapshot
    // unchanged, showing restoring happens once.
    auto moved = std::move(backends);
    EXPECT_NE(snapshot(), before);
    moved.restore();
    EXPECT_EQ(snapshot(), before);
    moved.restore();
    EXPECT_EQ(snapshot(), before);
}

struct KindCase {
    // A null kind marks a value the parser must refuse.
    const char* value;  // none: the variable is unset
    bool release;
    const char* kind;  // none: refused
};

TEST(BackendKind, TheEnvironmentChoosesLinuxUnlessToldOtherwise) {
    // Unset, empty and "linux" give linux in any build. "simulated" is accepted only outside a
    // release build. Matching is exact and case-sensitive, so "Linux" and "simulate" are refused.
    // For example, unset in a release build gives linux.
    const KindCase cases[] = {
        {nullptr, false, "linux"},    {"", false, "linux"},
        {"linux", false, "linux"},    {"simulated", false, "simulated"},
        {nullptr, true, "linux"},     {"linux", true, "linux"},
        {"simulated", true, nullptr}, {"Linux", false, nullptr},
        {"simulate", false, nullptr}, {"mac", true, nullptr},
    };
    for (const auto& c : cases) {
        // The trace names the value and build type, so a failing row can be identified.
        SCOPED_TRACE(std::string(c.value ? c.value : "(unset)") + (c.release ? " release" : ""));
        if (c.kind) {
            EXPECT_EQ(platform::backend_kind_name(platform::backend_kind_from_text(c.value, c.release)), c.kind);
        } else {
            EXPECT_THROW(platform::backend_kind_from_text(c.value, c.release), std::invalid_argument);
        }
    }
}

TEST(BackendKind, ARefusalNamesTheVariableAndTheValue) {
    try {
        platform::backend_kind_from_text("macos", false);
        FAIL() << "macos was accepted";
    } catch (const std::invalid_argument& e) {
        // The refusal names the variable and quotes the value given.
        EXPECT_STREQ(e.what(), "TARNWICK_PLATFORM must be simulated or linux (got \"macos\")");
    }
    try {
        platform::backend_kind_from_text("simulated", true);
        FAIL() << "simulated was accepted in a release build";
    } catch (const std::invalid_argument& e) {
        // A release build refuses the simulated kind with a message of its own rather than the
        // general one.
        EXPECT_STREQ(e.what(), "TARNWICK_PLATFORM=simulated is refused: a release build runs on the real system");
    }
}

}  // namespace
