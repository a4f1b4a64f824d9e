/*
 * Checks that once a machine is started on a serial queue, calls that define or change it must
 * come from that queue, and which calls stay free of that rule. The fixture creates a queue with
 * its own label and a machine with idle going to busy on go. The on_queue helper posts work and
 * drains the queue, so the work has finished when it returns. The destructor also drops the
 * machine on that queue.
 */
#include "platform/runtime/dispatch_queue.h"
#include "tests/lib/state_machine/engine_test.h"

using namespace platform::literals;
using engine_test::Definition;
using engine_test::expect_error;
using StateMachine::Base;

namespace {

class QueueConfinement : public engine_test::EngineTest {
protected:
    QueueConfinement() : queue(platform::DispatchQueue::create_serial("com.example.fsm")) {
        machine = make_machine({{"start_state"_sym, "idle"_sym}});
        machine->when("idle"_sym, [](Definition& d) { d.transition_to("busy"_sym, {{"on"_sym, "go"_sym}}); });
    }
    ~QueueConfinement() override {
        on_queue([this] { machine.reset(); });
    }

    // async followed by drain makes each queued call complete before the test goes on, like a
    // synchronous call.
    void on_queue(std::function<void()> work) {
        queue->async(std::move(work));
        queue->drain();
    }

    std::shared_ptr<platform::DispatchQueue> queue;
    std::unique_ptr<Base> machine;
};

}  // namespace

// Before start no queue is recorded, so definitions from the queue and from the main thread are
// both accepted and raise_outside_initial_queue does not throw. The three states are idle, busy
// and the waiting_for_start state that is current before start.
TEST_F(QueueConfinement, BeforeStartEveryQueueMayDefine) {
    on_queue([this] {
        machine->when("busy"_sym, [](Definition& d) { d.transition_to("idle"_sym, {{"on"_sym, "done"_sym}}); });
    });
    machine->when("idle"_sym, [](Definition& d) { d.transition_to("idle"_sym, {{"on"_sym, "poke"_sym}}); });
    machine->raise_outside_initial_queue();
    EXPECT_EQ(machine->states().size(), 3u);
}

// After a start on the queue, each call from the main thread throws runtime_error. An event names
// its trigger in its message; the other calls share one message naming both queue labels, with
// "main-thread" as the caller's label. The failed calls leave the state, the state count and the
// log unchanged, so state("other") created nothing.
TEST_F(QueueConfinement, CallsFromAnotherQueueFailWithTheQueueLabels) {
    on_queue([this] { machine->start(); });
    EXPECT_EQ(machine->initial_queue(), queue);
    EXPECT_EQ(current_name(*machine), "idle");
    take_lines();
    const std::string outside = "Can't call this from outside com.example.fsm (called from main-thread).";
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;
    };
    const Case cases[] = {
        {"event", [this] { machine->event("go"_sym); },
         "on:go must be called from the queue where the state machine was started."},
        {"state", [this] { machine->state("other"_sym); }, outside},
        {"when", [this] { machine->when("idle"_sym, [](Definition&) {}); }, outside},
        {"guarded_execute", [this] { machine->state("idle"_sym).guarded_execute("on"_sym, "go"_sym); }, outside},
        {"stop_and_cleanup", [this] { machine->stop_and_cleanup(); }, outside},
        {"raise_outside_initial_queue", [this] { machine->raise_outside_initial_queue(); }, outside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_error<std::runtime_error>(c.call, c.text);
    }
    EXPECT_EQ(current_name(*machine), "idle");
    EXPECT_EQ(machine->states().size(), 3u);
    EXPECT_TRUE(take_lines().empty());

    // Events without handler, readers and logging are not confined.
    machine->event("unknown"_sym);
    EXPECT_FALSE(machine->terminated());

    on_queue([this] { machine->event("go"_sym); });
    EXPECT_EQ(current_name(*machine), "busy");
    EXPECT_EQ(take_lines(), (engine_test::Lines{"State machine busy after go."}));
}

// A second queue created with the same label counts as the start queue, because queues are
// compared by label rather than by object.
TEST_F(QueueConfinement, QueuesAreComparedByLabel) {
    auto twin = platform::DispatchQueue::create_serial("com.example.fsm");
    on_queue([this] { machine->start(); });
    twin->async([this] { machine->event("go"_sym); });
    twin->drain();
    EXPECT_EQ(current_name(*machine), "busy");
}

// A plain std::thread has an empty queue label, so the message ends with "called from )".
TEST_F(QueueConfinement, AForeignThreadBelongsToNoQueue) {
    on_queue([this] { machine->start(); });
    std::string error;
    std::thread([&] {
        try {
            machine->state("x"_sym);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    }).join();
    EXPECT_EQ(error, "Can't call this from outside com.example.fsm (called from ).");
}
