#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/state_machine/ordered_map.h"
#include "lib/state_machine/state.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/value.h"

namespace StateMachine {

class Transition;

// A finite-state machine with named states. It is defined with `when`, started
// on a dispatch queue with `start`, and from then on accepts work only from a
// queue with that queue's label. It moves only when a trigger fires: a sent
// event, a timeout, a notification or a distributed notification.
class Base : public platform::Machine {
public:
    using DefinitionBlock = std::function<void(State::TransitionDefinitionDSL&)>;
    using EventHandlers = OrderedMap<platform::Value, std::weak_ptr<Transition>>;
    // Receives every text the engine logs, with the machine that logs it.
    using LogHook = std::function<void(const Base& machine, const std::string& text)>;

    // Options: start_state (symbol or text, required), start_state_name,
    // name (default "State machine"), verbose.
    explicit Base(const platform::OptionMap& options);
    ~Base() override;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    // Defines or extends a state; the block runs once with its definition object.
    void when(const platform::Value& state_symbol, const DefinitionBlock& block);
    // The state of that symbol, made when new (a given name is then its name).
    State& state(const platform::Value& symbol, std::optional<std::string> name = std::nullopt);
    // Every state in creation order, the internal waiting state first.
    std::vector<State*> states() const;

    // start!: fixes the initial queue to the current one and sends `start`.
    void start();
    // Sends an event; one without an armed handler has no effect.
    void event(const platform::Value& event_symbol);
    bool terminated() const;
    // Leaves the current state and tears every state down. Safe to call from
    // an action, guard or entry/exit action of this machine.
    void stop_and_cleanup();
    std::string inspect() const;
    std::string reference_text() const override;

    // Stores the handler of an event symbol (a transition, or none) and
    // returns it. The machine does not own its handlers.
    std::shared_ptr<Transition> register_event_handler(const platform::Value& event_symbol,
                                                       std::shared_ptr<Transition> handler);
    void raise_outside_initial_queue() const;
    void log(const std::string& text) const;

    const std::string& name() const { return name_; }
    bool verbose() const { return verbose_; }
    const std::shared_ptr<platform::DispatchQueue>& initial_queue() const { return initial_queue_; }
    State* current_state() const { return current_state_; }
    void set_current_state(State* state) { current_state_ = state; }
    // None until the first handler is registered.
    const std::optional<EventHandlers>& events() const { return events_; }

    // Replaces the logging hook of every machine of the process; an empty
    // hook puts the default back (the text and a line end on standard output
    // when the machine is verbose).
    static void set_log_hook(LogHook hook);

private:
    std::string name_;
    bool verbose_ = false;
    OrderedMap<platform::Symbol, std::unique_ptr<State>> state_symbols_to_states_;
    State* current_state_ = nullptr;
    std::shared_ptr<platform::DispatchQueue> initial_queue_;
    std::optional<EventHandlers> events_;
};

}  // namespace StateMachine
