/*
 * Runs a finite-state machine. The constructor makes an internal waiting state with one `start`
 * send-event transition into the requested start state, and enters the waiting state. Definitions
 * go through when and state, which build State objects and keep them in insertion order. start
 * records the current dispatch queue and sends `start`; after that, state, when and
 * stop_and_cleanup throw unless they are called from a queue with that label. Events reach
 * transitions through a table of weak handlers, which send-event transitions fill while they are
 * armed.
 */
#include "lib/state_machine/base.h"

#include <iostream>
#include <mutex>
#include <stdexcept>

#include "lib/state_machine/transition.h"
#include "lib/state_machine/transition_definition_dsl.h"

namespace StateMachine {

using platform::Symbol;
using platform::Value;

namespace {

std::mutex& log_hook_mutex() {
    static std::mutex mutex;
    return mutex;
}

Base::LogHook& installed_log_hook() {
    // The hook is allocated and never deleted, so it is not destroyed during static destruction.
    static auto* hook = new Base::LogHook();
    return *hook;
}

void default_log(const Base& machine, const std::string& text) {
    if (machine.verbose()) std::cout << text << '\n' << std::flush;
}

}  // namespace

void Base::set_log_hook(LogHook hook) {
    std::lock_guard<std::mutex> lock(log_hook_mutex());
    installed_log_hook() = std::move(hook);
}

void Base::log(const std::string& text) const {
    LogHook hook;
    {
        // Machines on other queues log from their own threads.
        std::lock_guard<std::mutex> lock(log_hook_mutex());
        // The hook is copied under the lock and called outside it, so a hook that logs again or
        // calls set_log_hook does not block on this non-recursive mutex.
        hook = installed_log_hook();
    }
    if (hook) {
        hook(*this, text);
    } else {
        default_log(*this, text);
    }
}

Base::Base(const platform::OptionMap& options) {
    Value name = options.get(Symbol("name"));
    name_ = name.is_none() ? "State machine" : name.to_s();
    verbose_ = options.get(Symbol("verbose")).truthy();

    static const Symbol waiting_for_start("waiting_for_start");
    // This state is made first, so it heads states().
    state(waiting_for_start, "waiting for start (internal state)");

    Value start_state = options.get(Symbol("start_state"));
    if (start_state.is_none()) throw std::invalid_argument("You have to supply a :start_state option.");
    // A text start state is interned as a symbol, because state() accepts only symbols.
    if (start_state.is_text()) start_state = Symbol::intern(start_state.as_text());

    Value start_state_name = options.get(Symbol("start_state_name"));
    state(start_state, start_state_name.is_none() ? std::nullopt : std::optional<std::string>(start_state_name.to_s()));
    // The block runs inside when, before the constructor returns, so capturing start_state by
    // reference is sound.
    when(waiting_for_start, [&](State::TransitionDefinitionDSL& definition) {
        definition.transition_to(start_state, {{Symbol("on"), Symbol("start")}});
    });
    // Entering the waiting state makes it current and arms the start transition, which registers
    // itself as the handler of `start`. initial_queue_ is still empty at this point, so no queue
    // check applies.
    state_symbols_to_states_.find(waiting_for_start)->get()->enter();
}

Base::~Base() = default;

void Base::when(const Value& state_symbol, const DefinitionBlock& block) {
    raise_outside_initial_queue();
    state(state_symbol).add_transition_map_defined_in(block);
}

State& Base::state(const Value& symbol, std::optional<std::string> name) {
    if (!symbol.is_symbol())
        throw std::invalid_argument("You have to supply a symbol to #state. Maybe you wanted to call #current_state?");
    raise_outside_initial_queue();
    Symbol key = symbol.as_symbol();
    if (auto* existing = state_symbols_to_states_.find(key)) return **existing;
    auto made = std::make_unique<State>(
        this, platform::OptionMap{{Symbol("symbol"), key}, {Symbol("name"), name ? Value(*name) : Value(key.text())}});
    State& state = *made;
    state_symbols_to_states_.set(key, std::move(made));
    return state;
}

std::vector<State*> Base::states() const {
    std::vector<State*> all;
    all.reserve(state_symbols_to_states_.size());
    for (const auto& [symbol, state] : state_symbols_to_states_) all.push_back(state.get());
    return all;
}

void Base::start() {
    initial_queue_ = platform::DispatchQueue::current();
    event(Symbol("start"));
}

void Base::event(const Value& event_symbol) {
    // The event is ignored when no handler was ever registered, when the slot was cleared with
    // nullptr, or when the transition has expired.
    if (!events_) return;
    const auto* handler = events_->find(event_symbol);
    if (!handler) return;
    if (auto transition = handler->lock()) transition->handle_in_source_state();
}

bool Base::terminated() const {
    // This is false during a transition's action, because no state is current then.
    return current_state_ && current_state_->terminating();
}

void Base::stop_and_cleanup() {
    raise_outside_initial_queue();
    if (verbose_) log("Stopping " + platform::object_text("StateMachine::Base", this) + "...");
    // From inside a transition's action no state is current.
    if (current_state_) current_state_->exit();
    // The current state is cleared even when exit returned early, which happens when the state is
    // already exiting.
    current_state_ = nullptr;
    // Each state releases its transitions and forgets the machine. After that, enter, exit and
    // guarded_execute on it return at once.
    for (State* state : states()) state->cleanup();
}

std::string Base::reference_text() const {
    return platform::object_text("StateMachine::Base", this);
}

std::string Base::inspect() const {
    return "#<StateMachine::Base:" + platform::address_hex(this) + ">";
}

std::shared_ptr<Transition> Base::register_event_handler(const Value& event_symbol,
                                                         std::shared_ptr<Transition> handler) {
    // The table is made lazily. unarm stores nullptr rather than erasing, so a symbol keeps its
    // slot once it has been seen.
    if (!events_) events_.emplace();
    events_->set(event_symbol, handler);
    return handler;
}

void Base::raise_outside_initial_queue() const {
    // Before start no queue is fixed, so every caller passes.
    if (!initial_queue_) return;
    std::string current = platform::DispatchQueue::current_label();
    // Queues are compared by label, so a different queue with the same label is accepted.
    if (current != initial_queue_->label())
        throw std::runtime_error("Can't call this from outside " + initial_queue_->label() + " " + "(called from " +
                                 current + ").");
}

}  // namespace StateMachine
