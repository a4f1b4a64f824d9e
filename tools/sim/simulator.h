#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/backends/install_backends.h"
#include "platform/notifications/notification_center.h"
#include "platform/system/listener_list.h"
#include "tools/sim/scenario_command.h"
#include "tools/sim/simulation_clock.h"

class ApplicationDriver;
class DeviceController;
class ModalWatch;
class StdoutCapture;

namespace platform {
class SimulatedBluetoothWorld;
class SimulatedSystem;
class SimulatedWindowSystem;
class WindowSystem;
}  // namespace platform

// Runs the real core (the BLE central, the phone records, the settings on a
// temporary store, the system tools, the decision machine and the
// notification windows) on the simulated platform with virtual time, and
// reports what happens, one line each, prefixed with the virtual time:
//   log: <system log>   out: <standard output>   tools: lock|unlock
//   window: shown|cancelled <text>   state: <state>   off: <switch-off>
// and drives the application's windows (see ApplicationDriver).
// One simulator per process: the BLE central lives as long as the process.
class Simulator {
public:
    using Sink = std::function<void(const std::string& line)>;

    // `capture`, when given, holds the process's standard output; what the
    // core writes there is reported as "out:" lines.
    // Screenshots go into the folder `screenshots`.
    Simulator(Sink sink, StdoutCapture* capture, std::string screenshots = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Virtual seconds a whole scenario may last, for the same reason as
    // ScenarioCommand::kLongestWait.
    static constexpr double kLongestScenario = 7 * 86400;

    // Runs one command; a bad argument found only now is refused with
    // ScenarioError.
    void execute(const ScenarioCommand& command);
    // Runs every line of a scenario. Answers 0, or 2 when a line cannot be
    // run or the scenario cannot be read (the message, naming the line, goes
    // to `errors`).
    int run(std::istream& scenario, std::ostream& errors);

    // Seconds of virtual time since the start.
    double elapsed() const;

private:
    void say(const std::string& text);
    void catch_up();
    void print_line(const std::string& text);
    void radio(const ScenarioCommand& command, const std::function<void()>& operation);
    void watch(const ScenarioCommand& command);
    void unwatch();

    Sink sink_;
    StdoutCapture* capture_;
    std::shared_ptr<SimulationClock> clock_;
    // The simulated platform, installed for the run and taken down with it.
    platform::InstalledBackends backends_;
    std::shared_ptr<platform::SimulatedSystem> system_;
    std::shared_ptr<platform::SimulatedWindowSystem> windows_;
    std::shared_ptr<platform::SimulatedBluetoothWorld> world_;
    platform::ListenerSubscription log_subscription_;
    // The device tab of "watch".
    std::unique_ptr<DeviceController> tab_;
    platform::Observation stop_observation_;
    bool observing_stops_ = false;
    bool unwatching_ = false;
    // Notification windows shown so far.
    std::size_t windows_shown_ = 0;
    std::size_t lock_requests_seen_ = 0;
    std::size_t display_wakes_seen_ = 0;
    double start_ = 0;
    std::unique_ptr<ApplicationDriver> driver_;
    std::unique_ptr<ModalWatch> modal_watch_;
};
