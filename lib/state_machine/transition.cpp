/*
 * Holds the part shared by every transition. This includes a registry from trigger keys to kinds,
 * construction from an option map, guard checks and firing in two steps. A trigger calls
 * handle_in_source_state, which checks the queue and has the source state choose the one allowed
 * transition. That state then calls unguarded_execute, which exits the source, runs the action,
 * enters the destination and logs. Subclasses supply arming and the event description; the
 * constructor resolves the machine and both states.
 */
#include "lib/state_machine/transition.h"

#include <mutex>
#include <optional>
#include <stdexcept>

#include "lib/state_machine/base.h"
#include "lib/state_machine/distributed_notification_transition.h"
#include "lib/state_machine/notification_transition.h"
#include "lib/state_machine/send_event_transition.h"
#include "lib/state_machine/timed_transition.h"
#include "platform/runtime/dispatch_queue.h"

namespace StateMachine {

using platform::OptionMap;
using platform::Symbol;
using platform::Value;

namespace {

const Symbol kStateMachine("state_machine"), kFrom("from"), kTo("to"), kType("type"), kInternal("internal"), kIf("if"),
    kUnless("unless"), kAction("action");

Transition::Registry& registry_storage() {
    static Transition::Registry registry;
    return registry;
}

void add_to_registry(Transition::Kind& kind, const Value& key) {
    if (!key.is_symbol()) throw std::invalid_argument("Type must be given as symbol.");
    Symbol symbol = key.as_symbol();
    auto& registry = registry_storage();
    // Each key names one kind. Registering :on a second time throws and names the kind that
    // already owns it.
    if (Transition::Kind* const* holder = registry.find(symbol))
        throw std::invalid_argument("Can't register :" + symbol.text() + " twice, " + "already used by " +
                                    (*holder)->name + ".");
    registry.set(symbol, &kind);
    // Setting the event type here is what makes a kind constructible. A kind that was never
    // registered, such as this base kind, throws in the constructor.
    kind.event_type = symbol;
}

// The four kinds register once, before the registry is first used, so the
// order of the trigger keys is fixed whatever the program touches first.
void fill_registry_once() {
    static std::once_flag once;
    // call_once keeps a first use from several threads from registering the four kinds twice.
    std::call_once(once, [] {
        add_to_registry(SendEventTransition::kind(), Symbol("on"));
        add_to_registry(TimedTransition::kind(), Symbol("after"));
        add_to_registry(NotificationTransition::kind(), Symbol("on_notification"));
        add_to_registry(DistributedNotificationTransition::kind(), Symbol("on_drb_notification"));
    });
}

}  // namespace

Transition::Kind& Transition::kind() {
    static Kind kind{"StateMachine::Transition", std::nullopt,
                     [](const OptionMap& options) { return std::make_shared<Transition>(options); }};
    return kind;
}

void Transition::register_type(Kind& kind, const Value& key) {
    // The built-in kinds are registered first, so a custom kind on :on collides with the
    // send-event kind and throws.
    fill_registry_once();
    add_to_registry(kind, key);
}

const Transition::Registry& Transition::types_to_subclasses() {
    fill_registry_once();
    return registry_storage();
}

std::vector<Symbol> Transition::types() {
    return types_to_subclasses().keys();
}

std::shared_ptr<Transition> Transition::make(const OptionMap& options) {
    Value type = options.get(kType);
    // A missing or non-symbol type throws, and so does an unregistered key; the message quotes the
    // type's inspect text.
    Kind* const* kind = type.is_symbol() ? types_to_subclasses().find(type.as_symbol()) : nullptr;
    if (!kind) throw std::invalid_argument("No transition kind registered for type " + type.inspect() + ".");
    return (*kind)->make(options);
}

Transition::Transition(const Kind& kind, const OptionMap& options) : kind_(&kind), options_(options) {
    // Read in place: value_or() would move a Value out of a temporary, which
    // GCC's optimiser (with the sanitizers) takes for a read of uninitialised memory.
    const std::optional<Value> machine = options_.take(kStateMachine);
    // dynamic_cast yields null unless the machine is a Base, and a null result throws below.
    state_machine_ = machine && machine->is_machine() ? dynamic_cast<Base*>(machine->as_machine()) : nullptr;
    if (!state_machine_) throw std::invalid_argument("Missing parameter");
    // Both states are made when needed. from and to must therefore be symbols, or state() throws.
    source_state_ = &state_machine_->state(options_.get(kFrom));
    destination_state_ = &state_machine_->state(options_.get(kTo));
    if (!kind_->event_type) throw std::runtime_error(kind_->name + " has no defined event type.");
    // The trigger value is the option under the kind's own key: 5 for after: 5, or :start for on:
    // :start.
    event_trigger_value_ = options_.get(*kind_->event_type);
    if (event_trigger_value_.is_none()) throw std::invalid_argument("You must supply an event trigger value.");
    // An internal transition whose from and to differ, such as :a and :b, throws.
    if (options_.get(kInternal).truthy() && options_.get(kFrom) != options_.get(kTo))
        throw std::invalid_argument("Internal states must have same source and destination state.");
}

Transition::~Transition() = default;

bool Transition::allowed() const {
    Value guard = options_.get(kIf);
    // The if guard must return truthy and the unless guard falsy; a guard that is absent counts as
    // passed.
    if (!guard.is_none() && !guard.as_callable()->call(*state_machine_).truthy()) return false;
    Value unless = options_.get(kUnless);
    if (unless.is_none()) return true;
    return !unless.as_callable()->call(*state_machine_).truthy();
}

std::string Transition::event_description() const {
    return "after unclassified event";
}

std::string Transition::inspect() const {
    return "#<" + kind_->name + ":0x" + platform::address_hex(this) + " " + event_description() +
           " @options=" + options_.inspect() + ">";
}

void Transition::handle_in_source_state() {
    // A trigger may stop the machine, which drops this transition from its
    // state; it stays alive until the trigger has been handled.
    auto keep_alive = shared_from_this();
    const auto& queue = state_machine_->initial_queue();
    // This throws until start has fixed the machine's queue.
    if (!queue) throw std::runtime_error("State machine not started yet.");
    // The label check matches raise_outside_initial_queue, but here it also fails before start.
    if (platform::DispatchQueue::current_label() != queue->label())
        throw std::runtime_error(kind_->event_type->text() + ":" + event_trigger_value_.to_s() + " must be " +
                                 "called from the queue where the state machine was started.");
    source_state_->guarded_execute(*kind_->event_type, event_trigger_value_);
}

void Transition::unguarded_execute() {
    auto keep_alive = shared_from_this();
    // An internal transition neither exits nor re-enters its state. No entry or exit actions run,
    // and the timers that are already armed keep counting.
    bool internal = options_.get(kInternal).truthy();
    if (!internal) source_state_->exit();
    Value action = options_.get(kAction);
    if (!action.is_none()) action.as_callable()->call(*state_machine_);
    // An action that stopped the machine has torn the destination down:
    // there is nothing left to enter.
    if (!internal && destination_state_->state_machine()) destination_state_->enter();
    // The log text is built after entering and holds the machine name, the destination name and
    // the event description.
    state_machine_->log(event_log_text());
}

std::string Transition::event_log_text() const {
    // An internal transition is logged as "still" in its state, because it never left it.
    if (options_.get(kInternal).truthy())
        return state_machine_->name() + " still " + destination_state_->name() + " " + event_description() +
               " (internal transition, not exiting state).";
    return state_machine_->name() + " " + destination_state_->name() + " " + event_description() + ".";
}

}  // namespace StateMachine
