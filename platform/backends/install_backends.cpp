#include "platform/backends/install_backends.h"

#include <QDBusConnection>
#include <utility>

#include "platform/bundle/bundle.h"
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
#include "platform/linux/session/logind_session.h"
#include "platform/linux/session/screen_saver_display_waker.h"
#include "platform/linux/system/syslog_system_log.h"
#include "platform/linux/x11/x11_embedding_tray.h"
#include "platform/linux/x11/x11_session.h"
#include "platform/qt/defaults/qsettings_user_defaults.h"
#include "platform/qt/runtime/real_clock.h"
#include "platform/qt/ui/qt_window_system.h"
#include "platform/simulated/bluetooth/simulated_central_manager.h"

namespace platform {
namespace {

// Every system facility, so that a kind that lacks one of them leaves it
// uninstalled rather than keeping another kind's backend.
template <class... Facilities>
struct FacilityList {};
using SystemFacilities =
    FacilityList<ScreenLocker, DisplayWaker, ScreenState, ScriptRunner, IdentityAuthority, Keychain, LoginItems,
                 BluetoothControllerPower, PowerAssertions, ProcessActivity, SystemLog>;

// The login-item launcher, where the bundle carries it.
QString bundled_launcher_path() {
    return QString::fromStdString(Bundle::main().path()) +
           QStringLiteral(
               "/Contents/Library/LoginItems/Tarnwick-app-launcher.app/Contents/MacOS/Tarnwick-app-launcher");
}

// The X11 parts of the session backends; each empty where there is no X
// display.
struct X11SessionParts {
    LinuxScriptRunner::Typist typist;
    LinuxScreenState::LockerProbe locker_probe;
    ScreenSaverDisplayWaker::X11Wake wake;
};

X11SessionParts x11_session_parts(LinuxScriptRunner::DisplayServer display) {
    if (display != LinuxScriptRunner::DisplayServer::x11) return {};
    auto x11 = std::make_shared<X11Session>();
    return {[x11](const KeystrokeScript::Command& command) { return x11->type(command); },
            [x11] { return x11->locker_up(); }, [x11] { return x11->wake(); }};
}

// TARNWICK_LOG_STDERR=1: every system log record is copied to standard error
// too, for a user who runs the program from a terminal (and for the tests of
// the program, which cannot read the machine's log).
bool log_copied_to_standard_error() {
    const QByteArray value = qgetenv("TARNWICK_LOG_STDERR");
    return !value.isEmpty() && value != "0";
}

}  // namespace

void InstalledBackends::install_central_factory(CentralManager::Factory factory) {
    auto previous = CentralManager::install_factory(std::move(factory));
    restorers_.push_back([previous]() mutable { CentralManager::install_factory(std::move(previous)); });
}

void InstalledBackends::install_simulated_system(std::shared_ptr<SimulatedSystem> system) {
    // Remember each facility's own backend too: it may not be the previous
    // simulated system's.
    [this]<class... F>(FacilityList<F...>) { (install<F>(std::shared_ptr<F>()), ...); }(SystemFacilities{});
    auto previous = SimulatedSystem::install(std::move(system));
    restorers_.push_back([previous]() mutable { SimulatedSystem::install(std::move(previous)); });
}

void InstalledBackends::install_simulated_world(std::shared_ptr<SimulatedBluetoothWorld> world) {
    auto previous = SimulatedBluetoothWorld::install(std::move(world));
    restorers_.push_back([previous]() mutable { SimulatedBluetoothWorld::install(std::move(previous)); });
}

InstalledBackends install_simulated_backends(std::shared_ptr<VirtualClock> clock) {
    InstalledBackends installed;
    SimulatedBackends parts{.clock = std::move(clock),
                            .defaults = std::make_shared<MemoryUserDefaults>(),
                            .world = std::make_shared<SimulatedBluetoothWorld>(),
                            .system = nullptr,
                            .windows = std::make_shared<SimulatedWindowSystem>(),
                            .tray = std::make_shared<SimulatedEmbeddingTray>()};
    installed.install<Clock>(parts.clock);
    installed.install<UserDefaults>(parts.defaults);
    installed.install<WindowSystem>(parts.windows);
    installed.install<EmbeddingTray>(parts.tray);
    installed.install_simulated_world(parts.world);
    // A central joins whichever world is installed when it is made, so a test may swap in its own.
    installed.install_central_factory(
        [](std::weak_ptr<CentralManagerDelegate> delegate, std::shared_ptr<DispatchQueue> queue) {
            return SimulatedCentralManager::create(SimulatedBluetoothWorld::shared_pointer(), std::move(delegate),
                                                   std::move(queue));
        });
    // The system reaches the radio of the world installed above.
    parts.system = std::make_shared<SimulatedSystem>();
    installed.install_simulated_system(parts.system);
    installed.simulated_ = std::move(parts);
    return installed;
}

InstalledBackends install_backends(BackendKind kind) {
    if (kind == BackendKind::simulated) return install_simulated_backends(std::make_shared<VirtualClock>());
    return install_linux_backends(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
}

InstalledBackends install_linux_backends(const QDBusConnection& system_bus, const QDBusConnection& session_bus) {
    InstalledBackends installed;
    installed.install<Clock>(std::make_shared<RealClock>());
    [&installed]<class... F>(FacilityList<F...>) {
        (installed.install<F>(std::shared_ptr<F>()), ...);
    }(SystemFacilities{});
    // First, so that the settings' and the session backends' first failures reach it.
    installed.install<SystemLog>(
        std::make_shared<SyslogSystemLog>("Tarnwick", nullptr, log_copied_to_standard_error()));
    installed.install<UserDefaults>(std::make_shared<QSettingsUserDefaults>());
    installed.install<WindowSystem>(std::make_shared<QtWindowSystem>());
    // Asked only by a program shown on X11; it connects at the first question.
    installed.install<EmbeddingTray>(std::make_shared<X11EmbeddingTray>());
    // BlueZ on the system bus. Where there is no system bus the connection is
    // simply not connected: the central then reports "unsupported" and the
    // program runs on.
    installed.install_central_factory(BluezCentralManager::factory(system_bus));
    installed.install<IdentityAuthority>(std::make_shared<PamPasswordCheck>());
    installed.install<Keychain>(std::make_shared<SecretServiceKeychain>());
    installed.install<LoginItems>(
        std::make_shared<XdgAutostartEntry>(XdgAutostartEntry::default_autostart_dir(), bundled_launcher_path()));

    auto display = LinuxScriptRunner::display_server_from_environment();
    auto x11 = x11_session_parts(display);
    auto session = std::make_shared<LogindSession>(system_bus);
    installed.install<ScreenState>(
        std::make_shared<LinuxScreenState>(session, session_bus, std::move(x11.locker_probe)));
    installed.install<ScreenLocker>(std::make_shared<LogindScreenLocker>(session));
    installed.install<ScriptRunner>(std::make_shared<LinuxScriptRunner>(session, display, std::move(x11.typist)));
    installed.install<DisplayWaker>(std::make_shared<ScreenSaverDisplayWaker>(session_bus, std::move(x11.wake)));
    installed.install<PowerAssertions>(std::make_shared<LogindPowerAssertions>(system_bus));
    installed.install<ProcessActivity>(std::make_shared<LinuxProcessActivity>());
    installed.install<BluetoothControllerPower>(std::make_shared<BluezControllerPower>(system_bus));
    return installed;
}

}  // namespace platform
