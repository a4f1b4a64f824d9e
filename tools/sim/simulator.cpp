#include "tools/sim/simulator.h"

#include <QCoreApplication>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <ostream>
#include <stdexcept>

#include "core/bluetooth.h"
#include "core/configuration.h"
#include "core/lock_unlock_decision_maker.h"
#include "core/system_tools/tw_system_tools.h"
#include "core/user_notification_center.h"
#include "gui/device_controller.h"
#include "lib/state_machine/state.h"
#include "platform/simulated/bluetooth/simulated_central_manager.h"
#include "platform/text/escaped_line.h"
#include "tools/sim/application_driver.h"
#include "tools/sim/main_window_driver.h"
#include "tools/sim/modal_watch.h"
#include "tools/sim/scenario_error.h"
#include "tools/sim/stdout_capture.h"

namespace {

platform::CentralManagerState power_state(const std::string& word) {
    if (word == "on") return platform::CentralManagerState::powered_on;
    if (word == "off") return platform::CentralManagerState::powered_off;
    return platform::CentralManagerState::unsupported;
}

}  // namespace

Simulator::Simulator(Sink sink, StdoutCapture* capture, std::string screenshots)
    : sink_(std::move(sink)),
      capture_(capture),
      clock_(std::make_shared<SimulationClock>()),
      backends_(platform::install_simulated_backends(clock_)),
      system_(backends_.simulated()->system),
      windows_(backends_.simulated()->windows),
      world_(backends_.simulated()->world),
      driver_(
          std::make_unique<ApplicationDriver>([this](const std::string& line) { say(line); }, std::move(screenshots))),
      modal_watch_(std::make_unique<ModalWatch>()) {
    platform::set_exception_reporter([this](const std::string& line) {
        std::fprintf(stderr, "[t=%.3f] %s\n", elapsed(), platform::escaped_line(line).c_str());
    });
    clock_->set_after_task([this] { catch_up(); });
    log_subscription_ = system_->system_log().on_line([this](const std::string& text) { say("log: " + text); });
    windows_->set_on_shown([this](platform::SimulatedWindow& w) {
        ++windows_shown_;
        say("window: shown " + w.outlet_text("label"));
    });
    windows_->set_on_closed(
        [this](platform::SimulatedWindow& w) { say("window: cancelled " + w.outlet_text("label")); });

    // The central is made now and has reported its state when time starts.
    Bluetooth::valid_devices();
    clock_->advance(world_->answer_delay());
    start_ = clock_->now();
    catch_up();
}

Simulator::~Simulator() {
    // Taking things down is not in the story.
    log_subscription_.reset();
    windows_->set_on_shown(nullptr);
    windows_->set_on_closed(nullptr);
    clock_->set_after_task(nullptr);
    capture_ = nullptr;
    sink_ = [](const std::string&) {};
    stop_observation_.reset();
    tab_.reset();
    driver_.reset();
    auto& center = UserNotificationCenter::shared();
    while (!center.notifications().empty()) center.cancel_notification(center.notifications().front()->id());
    clock_->run_pending();
    platform::set_exception_reporter(nullptr);
    backends_.restore();
}

double Simulator::elapsed() const {
    return clock_->now() - start_;
}

void Simulator::print_line(const std::string& text) {
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "[t=%.3f] ", elapsed());
    // A line feed inside a text shows as the two characters \n; what comes
    // from the core may hold any byte.
    sink_(prefix + platform::escaped_line(text));
}

// Reports, before anything else, what happened since the last line: calls of
// the system tools and lines written on standard output.
void Simulator::catch_up() {
    auto& screen = system_->screen();
    for (; lock_requests_seen_ < screen.lock_requests(); ++lock_requests_seen_) print_line("tools: lock");
    // Every unlock begins by waking the display.
    for (; display_wakes_seen_ < screen.display_wakes(); ++display_wakes_seen_) print_line("tools: unlock");
    if (capture_) {
        for (const auto& line : capture_->take_lines()) print_line("out: " + line);
    }
}

void Simulator::say(const std::string& text) {
    catch_up();
    print_line(text);
}

void Simulator::execute(const ScenarioCommand& command) {
    using Kind = ScenarioCommand::Kind;
    const auto& arguments = command.arguments;
    switch (command.kind) {
        case Kind::wait:
            if (elapsed() + command.seconds > kLongestScenario) {
                throw ScenarioError(command.line, "wait: the scenario would last longer than " +
                                                      std::to_string(std::llround(kLongestScenario)) + " seconds");
            }
            clock_->advance(command.seconds);
            break;
        case Kind::bluetooth:
            world_->set_power(power_state(arguments[0]));
            break;
        case Kind::phone:
            radio(command, [&] { world_->phone(arguments[0], arguments[1], arguments[2], arguments[3]); });
            break;
        case Kind::device:
            radio(command, [&] { world_->device(arguments[0]); });
            break;
        case Kind::report:
            radio(command, [&] { world_->report(arguments[0], command.rssi); });
            break;
        case Kind::battery:
            radio(command, [&] { world_->set_battery(arguments[0], arguments[1]); });
            break;
        case Kind::set:
            Configuration::_set(arguments[0], command.value);
            break;
        case Kind::password:
            system_->user().set_login_password(command.value.is_none() ? std::nullopt
                                                                       : std::optional(command.value.as_text()));
            break;
        case Kind::keychain:
            if (command.value.is_none()) {
                TWSystemTools::removePasswordFromKeychain();
            } else {
                TWSystemTools::setPasswordToKeychain(command.value.as_text());
            }
            break;
        case Kind::screen:
            if (arguments[0] == "lock") {
                system_->screen().lock_by_user();
            } else if (arguments[0] == "unlock") {
                system_->screen().unlock_by_user();
            } else {
                system_->screen().set_response(arguments[0] == "obey" ? platform::SimulatedScreen::Response::obey
                                                                      : platform::SimulatedScreen::Response::ignore);
            }
            break;
        case Kind::watch:
            watch(command);
            break;
        case Kind::unwatch:
            unwatch();
            break;
        case Kind::click: {
            auto window = windows_->newest_shown_window();
            if (!window) {
                throw ScenarioError(command.line,
                                    windows_shown_ == 0
                                        ? "click: no notification window has been shown"
                                        : "click: no notification window is left: every one shown has closed");
            }
            window->click();
            break;
        }
        case Kind::state: {
            // The machine the current device tab runs.
            std::shared_ptr<LockUnlockDecisionMaker> maker;
            if (DeviceController::current()) maker = DeviceController::current()->decision_maker();
            auto* current = maker ? maker->machine().current_state() : nullptr;
            say("state: " + (current ? current->name() : std::string("none")));
            break;
        }
        case Kind::launch:
            driver_->execute(command);
            // The program's start-up makes the central, which reports the
            // state in force a moment later. Here the central has run since
            // the start, so it reports that state again to the application.
            if (!driver_->ended())
                for (auto& central : world_->centrals()) central->announce_state();
            break;
        default:
            driver_->execute(command);
            break;
    }
    // What the windows posted for the event loop (deferred deletes, queued
    // signals) belongs to this command too.
    QCoreApplication::sendPostedEvents();
    if (auto text = modal_watch_->take()) {
        throw ScenarioError(command.line, std::string(ScenarioCommand::name_of(command.kind)) +
                                              ": the application asked in a dialog that waits for its answer (\"" +
                                              *text + "\"); no later command can answer it, so it was closed");
    }
    clock_->run_pending();
    catch_up();
}

// The simulated radio refuses identifiers that are not UUIDs, unknown devices
// and the like: bad arguments of the scenario.
void Simulator::radio(const ScenarioCommand& command, const std::function<void()>& operation) {
    try {
        operation();
    } catch (const std::invalid_argument& error) {
        throw ScenarioError(command.line, error.what());
    }
}

void Simulator::watch(const ScenarioCommand& command) {
    if (MainWindowDriver::main_window()) {
        throw ScenarioError(command.line, "watch: the application runs: link the phone in its window");
    }
    std::shared_ptr<IOSDevice> record;
    for (const auto& device : Bluetooth::valid_devices()) {
        if (device->unique_id() == command.arguments[0]) record = device;
    }
    if (!record) {
        throw ScenarioError(
            command.line, "watch: no phone with the unique identifier \"" + command.arguments[0] + "\" has been read");
    }
    unwatch();
    // A device tab of its own, as the main window makes one for the phone
    // the user links: it attaches the phone and runs the decision machine
    // while its toggle is on.
    tab_.reset();
    tab_ = std::make_unique<DeviceController>(record);
    tab_->attach_device();
    if (!observing_stops_) {
        observing_stops_ = true;
        stop_observation_ = platform::NotificationCenter::default_center().observe(
            DeviceController::DidStopWorkingNotification, [this](const platform::Notification&) {
                if (!unwatching_) say("off: locking and unlocking switched off");
            });
    }
    tab_->enable(true);
}

void Simulator::unwatch() {
    if (!tab_) return;
    unwatching_ = true;
    tab_->enable(false);
    unwatching_ = false;
}

int Simulator::run(std::istream& scenario, std::ostream& errors) {
    std::string text;
    int line = 1;
    for (;; ++line) {
        errno = 0;
        if (!std::getline(scenario, text)) break;
        try {
            if (auto command = ScenarioCommand::parse(text, line)) execute(*command);
            // The application ended the process: nothing after it runs.
            if (driver_->ended()) break;
        } catch (const ScenarioError& error) {
            catch_up();
            errors << error.what() << std::endl;
            return 2;
        } catch (...) {
            // A fault of the core, not of the scenario: told, and the run goes on.
            std::string where = "scenario line " + std::to_string(line);
            platform::report_current_exception(where.c_str());
        }
    }
    const int read_error = errno;
    catch_up();
    // Standard input is read through C's stdio, which keeps its error there.
    if (scenario.bad() || (&scenario == &std::cin && std::ferror(stdin))) {
        errors << "line " << line << ": the scenario cannot be read";
        if (read_error != 0) errors << ": " << std::strerror(read_error);
        errors << std::endl;
        return 2;
    }
    return 0;
}
