#pragma once

#include <functional>
#include <string>

#include "lib/state_machine/state.h"

namespace StateMachine {
class Base;
}

struct FSMDrawerTestAccess;

// Writes a machine's states and transitions as an Umple state machine and has
// the external tools turn it into a PDF diagram and show it. A development
// aid: it only reads the machine.
class FSMDrawer {
public:
    FSMDrawer() = delete;

    // Returns the output of the last command.
    static std::string draw(const StateMachine::Base& machine);
    // snake_case to CamelCase ("force_unlock_failed" -> "ForceUnlockFailed").
    static std::string camelize(const std::string& term, bool uppercase_first_letter = true);

private:
    friend struct FSMDrawerTestAccess;
    using CommandRunner = std::function<std::string(const std::string& command)>;
    using TriggerMap = StateMachine::State::TriggerMap;

    // Runs a command through the system shell to its end; its standard
    // output is returned, its exit status ignored.
    static std::string run_command(const std::string& command);
    // The folder of the three files; "/tmp" but under test.
    static std::string& directory();
    static CommandRunner& command_runner();

    static void _add_header(std::string& text);
    static void _add_body(std::string& text, const StateMachine::Base& machine);
    static void _add_footer(std::string& text);
    static void _add_state(std::string& text, const StateMachine::State& state);
    static void _add_on_transition(std::string& text, const TriggerMap& transitions);
    static void _add_after_transition(std::string& text, const TriggerMap& transitions);
    static void _add_on_notification_transition(std::string& text, const TriggerMap& transitions);
    static void _add_on_drb_notification_transition(std::string& text, const TriggerMap& transitions);
    static void _add_simple_transition(std::string& text, const std::string& event, const std::string& target,
                                       bool timed = false);
    static void _add_guarded_transition(std::string& text, const std::string& event, const std::string& target,
                                        const platform::Value& guard, bool timed = false);
    static void _add_transition_with_action(std::string& text, const std::string& event, const std::string& target,
                                            const platform::Value& action, bool timed = false);
    static void _add_guarded_transition_with_action(std::string& text, const std::string& event,
                                                    const std::string& target, const platform::Value& guard,
                                                    const platform::Value& action, bool timed = false);

    // The four per-type printers differ only in how the event is written.
    static void add_transitions(std::string& text, const TriggerMap& transitions, platform::Symbol event_type,
                                bool timed, const std::function<std::string(const platform::Value&)>& event_text);
};
