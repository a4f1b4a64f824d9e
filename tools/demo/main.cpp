// A small verbose state machine on the real clock, driven for about three
// seconds by Qt's event loop: an event, a timeout that fires, a notification,
// and a timeout that is cancelled by leaving its state early.

#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/described_callable.h"
#include "lib/state_machine/base.h"
#include "lib/state_machine/transition_definition_dsl.h"
#include "platform/backends/install_backends.h"
#include "platform/notifications/notification_center.h"
#include "platform/runtime/clock.h"

using namespace platform::literals;
using Definition = StateMachine::State::TransitionDefinitionDSL;

namespace {

const char* const kPing = "DemoPingNotification";

void at(double seconds_from_start, double start, std::function<void()> step) {
    platform::Clock::shared().schedule_at(start + seconds_from_start, std::move(step));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The demo shows timeouts in wall-clock time, so it always runs on the real clock.
    auto backends = platform::install_backends(platform::BackendKind::linux);

    StateMachine::Base machine(
        platform::OptionMap{{"start_state"_sym, "idle"_sym}, {"name"_sym, "Demo machine"}, {"verbose"_sym, true}});
    std::vector<std::string> visited;
    auto record = [&visited](StateMachine::Base& m) { visited.push_back(m.current_state()->symbol().text()); };

    machine.when("idle"_sym, [&](Definition& d) {
        d.on_entry(record);
        d.transition_to("working"_sym, {{"on"_sym, "go"_sym}});
    });
    machine.when("working"_sym, [&](Definition& d) {
        d.on_entry(record);
        d.transition_to("resting"_sym,
                        {{"after"_sym, 1}, {"action"_sym, procd("TakeABreak", [] { std::puts("(taking a break)"); })}});
        d.transition_to("idle"_sym, {{"on"_sym, "stop"_sym}});
    });
    machine.when("resting"_sym, [&](Definition& d) {
        d.on_entry(record);
        d.transition_to("idle"_sym, {{"on_notification"_sym, kPing}});
    });

    const double start = platform::Clock::shared().now();
    at(0.0, start, [&] { machine.start(); });
    at(0.2, start, [&] { machine.event("go"_sym); });
    // The 1-second timeout of `working` fires at about 1.2 s.
    at(1.8, start, [] { platform::NotificationCenter::default_center().post(kPing); });
    at(2.0, start, [&] { machine.event("go"_sym); });
    // Leaving `working` after half a second: its timeout never fires.
    at(2.5, start, [&] { machine.event("stop"_sym); });
    at(3.0, start, [&] {
        machine.stop_and_cleanup();
        QCoreApplication::exit(0);
    });
    int status = app.exec();

    const std::vector<std::string> expected{"idle", "working", "resting", "idle", "working", "idle"};
    std::string path;
    for (const auto& s : visited) path += (path.empty() ? "" : " -> ") + s;
    std::printf("States visited: %s\n", path.c_str());
    if (visited != expected) {
        std::fprintf(stderr, "The demo machine did not take the expected path.\n");
        return 1;
    }
    return status;
}
