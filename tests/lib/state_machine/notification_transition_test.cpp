/*
 * Checks that a transition triggered by a notification observes its name only while its source
 * state is current, by counting observers on the default centre and comparing the lines the
 * EngineTest hook collects. Each test defines the states of a machine that starts in paired,
 * starts it, and discards the start lines before posting, so only the lines caused by a delivery
 * are compared. The expected lines show the engine's order: the state change is logged first and
 * the "Registered notification" line after it. The distributed variant listens only on the
 * system-wide centre. Machines started on a serial queue handle deliveries later on that queue,
 * and drop deliveries that arrive after their state was left or the machine was stopped.
 */
#include "lib/state_machine/notification_transition.h"

#include <future>

#include "lib/state_machine/distributed_notification_transition.h"
#include "platform/notifications/notification_center.h"
#include "platform/runtime/dispatch_queue.h"
#include "tests/lib/state_machine/engine_test.h"

using namespace platform::literals;
using engine_test::Definition;
using engine_test::Lines;
using platform::DistributedNotificationCenter;
using platform::make_proc;
using platform::NotificationCenter;
using StateMachine::Base;

namespace {

// The tests read observer counts from the same default centre that on_notification transitions
// register with.
NotificationCenter& centre() {
    return NotificationCenter::default_center();
}

class NotificationMachine : public engine_test::EngineTest {
protected:
    // Every test starts from paired; the states are defined inside each test before start.
    NotificationMachine() : machine(make_machine({{"start_state"_sym, "paired"_sym}})) {}
    // The machine is dropped while the EngineTest log hook is still installed, so anything it logs
    // on teardown goes to the fixture.
    ~NotificationMachine() override { machine.reset(); }

    std::unique_ptr<Base> machine;
};

}  // namespace

TEST_F(NotificationMachine, ATakenNotificationLogsInTheOrderOfItsSteps) {
    machine->when("paired"_sym, [](Definition& d) {
        d.transition_to("working"_sym, {{"on_notification"_sym, "DidStartWorking"}});
    });
    machine->when("working"_sym, [](Definition& d) {
        d.transition_to("paired"_sym, {{"after"_sym, 3}});
        d.transition_to("paired"_sym, {{"on_notification"_sym, "DidStopWorking"}});
    });
    machine->start();
    take_lines();
    // While paired is current, exactly one observer is registered for its trigger.
    EXPECT_EQ(centre().observer_count("DidStartWorking"), 1u);
    centre().post("DidStartWorking");
    EXPECT_EQ(current_name(*machine), "working");
    // Leaving paired removes its observer, entering working arms working's three-second timeout,
    // the state change is logged, and the delivery line comes last.
    EXPECT_EQ(take_lines(), (Lines{"Removed as observer", "Starting timeout -> paired, after 3",
                                   "State machine working after getting a DidStartWorking.",
                                   "Registered notification DidStartWorking"}));
    // The observers follow the current state: paired's observer is gone and working's
    // DidStopWorking observer is registered.
    EXPECT_EQ(centre().observer_count("DidStartWorking"), 0u);
    EXPECT_EQ(centre().observer_count("DidStopWorking"), 1u);

    centre().post("DidStartWorking");  // no longer observed
    EXPECT_TRUE(take_lines().empty());
    centre().post("DidStopWorking");
    // Leaving working unarms its timer before it removes its observer, the reverse of the order in
    // which entering armed them.
    EXPECT_EQ(take_lines(),
              (Lines{"Timer unarmed", "Removed as observer", "State machine paired after getting a DidStopWorking.",
                     "Registered notification DidStopWorking"}));
}

// An internal transition does not exit paired, so its observer stays registered and the second
// post fires the action again, giving count 2 and no "Removed as observer" line.
TEST_F(NotificationMachine, AnInternalNotificationKeepsItsObserver) {
    int count = 0;
    machine->when("paired"_sym, [&](Definition& d) {
        d.transition_to("paired"_sym, {{"on_notification"_sym, "IndicatorsUpdated"},
                                       {"internal"_sym, true},
                                       {"action"_sym, make_proc([&] { ++count; })}});
    });
    machine->start();
    take_lines();
    centre().post("IndicatorsUpdated");
    centre().post("IndicatorsUpdated");
    EXPECT_EQ(count, 2);
    const std::string line =
        "State machine still paired after getting a IndicatorsUpdated (internal transition, not exiting state).";
    EXPECT_EQ(take_lines(), (Lines{line, "Registered notification IndicatorsUpdated", line,
                                   "Registered notification IndicatorsUpdated"}));
}

// The only transition's if guard returns false, so the delivery logs that every transition for
// this trigger is disallowed, followed by the usual delivery line.
TEST_F(NotificationMachine, ADisallowedNotificationStillLogsItsDelivery) {
    machine->when("paired"_sym, [](Definition& d) {
        d.transition_to("working"_sym, {{"on_notification"_sym, "Go"}, {"if"_sym, make_proc([] { return false; })}});
    });
    machine->start();
    take_lines();
    centre().post("Go");
    EXPECT_EQ(take_lines(),
              (Lines{"All transitions are disallowed for on_notification:Go.", "Registered notification Go"}));
}

TEST_F(NotificationMachine, DistributedNotificationsComeFromTheSystemWideCentre) {
    machine->when("paired"_sym, [](Definition& d) {
        d.transition_to("locked"_sym, {{"on_drb_notification"_sym, "com.apple.screenIsLocked"}});
    });
    machine->start();
    take_lines();
    // The same name posted on the default centre is not seen, because on_drb_notification
    // registers with the distributed centre only.
    centre().post("com.apple.screenIsLocked");
    EXPECT_EQ(current_name(*machine), "paired");
    DistributedNotificationCenter::default_center().post("com.apple.screenIsLocked");
    EXPECT_EQ(current_name(*machine), "locked");
    EXPECT_EQ(take_lines(),
              (Lines{"Removed as observer", "State machine locked after getting a com.apple.screenIsLocked.",
                     "Registered notification com.apple.screenIsLocked"}));
    // Leaving paired removed its observer from the distributed centre.
    EXPECT_EQ(DistributedNotificationCenter::default_center().observer_count("com.apple.screenIsLocked"), 0u);
}

// The action stops the machine while the centre is delivering. The observer added after start
// still runs exactly once, the current state becomes null, and a second post logs nothing because
// stopping removed the machine's observers.
TEST_F(NotificationMachine, AnActionMayStopTheMachineDuringDelivery) {
    int later_observer_calls = 0;
    machine->when("paired"_sym, [](Definition& d) {
        d.transition_to("gone"_sym, {{"on_notification"_sym, "Bye"},
                                     {"action"_sym, make_proc([](Base& m) { m.stop_and_cleanup(); })}});
    });
    machine->start();
    // Registered after start, so the machine's own observer was added before this one.
    auto later = centre().observe("Bye", [&](const platform::Notification&) { ++later_observer_calls; });
    take_lines();
    centre().post("Bye");
    EXPECT_EQ(later_observer_calls, 1);
    EXPECT_EQ(machine->current_state(), nullptr);
    EXPECT_EQ(take_lines(),
              (Lines{"Removed as observer", "State machine gone after getting a Bye.", "Registered notification Bye"}));
    centre().post("Bye");
    EXPECT_TRUE(take_lines().empty());
}

// Dropping the machine must remove its observers from both the default and the distributed centre,
// so posting Start afterwards has no machine observer left to call.
TEST_F(NotificationMachine, DroppingTheMachineRemovesItsObservers) {
    machine->when("paired"_sym, [](Definition& d) {
        d.transition_to("working"_sym, {{"on_notification"_sym, "Start"}});
        d.transition_to("locked"_sym, {{"on_drb_notification"_sym, "Locked"}});
    });
    machine->start();
    machine.reset();
    EXPECT_EQ(centre().observer_count("Start"), 0u);
    EXPECT_EQ(DistributedNotificationCenter::default_center().observer_count("Locked"), 0u);
    centre().post("Start");
}

// The machine is started on a serial queue, so deliveries posted from the main thread are handled
// later on that queue. The action records the label of the queue it runs on.
TEST_F(NotificationMachine, AMachineOnAnotherQueueIsReachedAsynchronously) {
    auto queue = platform::DispatchQueue::create_serial("com.example.status");
    std::string action_label;
    machine->when("paired"_sym, [&](Definition& d) {
        d.transition_to("working"_sym,
                        {{"on_notification"_sym, "Start"},
                         {"action"_sym, make_proc([&] { action_label = platform::DispatchQueue::current_label(); })}});
    });
    queue->async([&] { machine->start(); });
    queue->drain();
    take_lines();

    // Hold the queue so the delivery cannot have been handled yet.
    std::promise<void> release;
    // The shared future is copied into the task, and its wait blocks the serial queue until
    // release is set, so the delivery queued behind it cannot run yet.
    queue->async([future = release.get_future().share()] { future.wait(); });
    centre().post("Start");
    // Only the delivery line is logged at posting time; the state is still paired until the queue
    // runs.
    EXPECT_EQ(take_lines(), (Lines{"Registered notification Start"}));
    EXPECT_EQ(current_name(*machine), "paired");
    release.set_value();
    queue->drain();
    EXPECT_EQ(current_name(*machine), "working");
    EXPECT_EQ(action_label, "com.example.status");
    // The transition's lines appear only after the queue ran the queued delivery.
    EXPECT_EQ(take_lines(), (Lines{"Removed as observer", "State machine working after getting a Start."}));
    // The machine is dropped on the queue where it was started.
    queue->async([&] { machine.reset(); });
    queue->drain();
}

// The queue is blocked, then unlink is queued, then Start is posted, so the delivery runs after
// the machine has already moved to unpaired. The delivery is dropped and the machine stays in
// unpaired rather than moving to working.
TEST_F(NotificationMachine, ALateDeliveryForAStateAlreadyLeftIsDropped) {
    auto queue = platform::DispatchQueue::create_serial("com.example.status");
    machine->when("paired"_sym, [](Definition& d) {
        d.transition_to("working"_sym, {{"on_notification"_sym, "Start"}});
        d.transition_to("unpaired"_sym, {{"on"_sym, "unlink"_sym}});
    });
    queue->async([&] { machine->start(); });
    queue->drain();

    std::promise<void> release;
    queue->async([future = release.get_future().share()] { future.wait(); });
    queue->async([&] { machine->event("unlink"_sym); });
    centre().post("Start");  // observed still: the queue has not left paired yet
    release.set_value();
    queue->drain();
    EXPECT_EQ(current_name(*machine), "unpaired");

    // A delivery whose machine is stopped before it runs is dropped as well.
    auto other = make_machine({{"start_state"_sym, "paired"_sym}});
    other->when("paired"_sym, [](Definition& d) {
        d.transition_to("working"_sym, {{"on_notification"_sym, "Start"}});
    });
    queue->async([&] { other->start(); });
    queue->drain();
    std::promise<void> release_again;
    queue->async([future = release_again.get_future().share()] { future.wait(); });
    queue->async([&] { other->stop_and_cleanup(); });
    centre().post("Start");
    release_again.set_value();
    queue->drain();
    EXPECT_EQ(other->current_state(), nullptr);
    // Both machines are dropped on the queue they were started on.
    queue->async([&] {
        machine.reset();
        other.reset();
    });
    queue->drain();
}
