/*
 * Tests procd, which wraps a block together with a text description so a state machine can call
 * the block and name it. Each test silences the machine's log hook in the constructor and passes
 * nullptr back in the destructor. The first test checks the description, the machine handed to the
 * block, separate wrappers for equal texts, and the refusal of an empty function; the second uses
 * wrappers as an if guard and as an action.
 */
#include "lib/described_callable.h"

#include <gtest/gtest.h>

#include "lib/state_machine/base.h"
#include "lib/state_machine/transition_definition_dsl.h"
#include "tests/support/test_support.h"

using namespace platform::literals;
using platform::OptionMap;
using platform::Value;
using StateMachine::Base;

class DescribedCallableTest : public testing_support::VirtualTimeTest {
protected:
    DescribedCallableTest() {
        // An empty hook keeps log lines out of the test output.
        Base::set_log_hook([](const Base&, const std::string&) {});
    }
    ~DescribedCallableTest() override { Base::set_log_hook(nullptr); }
};

TEST_F(DescribedCallableTest, AnswersItsDescriptionAndRunsItsBlock) {
    Base machine(OptionMap{{"start_state"_sym, "a"_sym}});
    Base* seen = nullptr;
    auto failed = procd("NFFiledToUnlock", [&](Base& m) {
        seen = &m;
        return 42;
    });
    EXPECT_EQ(failed->description(), "NFFiledToUnlock");
    EXPECT_EQ(failed->call(machine), Value(42));
    EXPECT_EQ(seen, &machine);

    auto first = procd("LockScreen", [] { return 1; });
    auto second = procd("LockScreen", [] { return 2; });
    // Equal descriptions do not make equal objects: each procd call yields a wrapper of its own.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->description(), second->description());
    EXPECT_EQ((*first)(machine), Value(1));
    EXPECT_EQ((*second)(machine), Value(2));

    // An empty std::function is refused at once with std::invalid_argument.
    EXPECT_THROW(procd("empty", std::function<void()>()), std::invalid_argument);
}

TEST_F(DescribedCallableTest, WorksAsGuardAndAsAction) {
    Base machine(OptionMap{{"start_state"_sym, "a"_sym}});
    bool allow = false;
    int actions = 0;
    machine.when("a"_sym, [&](StateMachine::State::TransitionDefinitionDSL& d) {
        d.transition_to("b"_sym, {{"on"_sym, "go"_sym},
                                  {"if"_sym, procd("is_allowed", [&] { return allow; })},
                                  {"action"_sym, procd("Count", [&] {
                                       ++actions;
                                       return false;  // an action's answer is ignored
                                   })}});
    });
    machine.start();
    // The guard answers false, so the machine stays in a and the action does not run.
    machine.event("go"_sym);
    EXPECT_EQ(machine.current_state()->symbol(), "a"_sym);
    allow = true;
    machine.event("go"_sym);
    EXPECT_EQ(machine.current_state()->symbol(), "b"_sym);
    // The action ran only for the second event, the one the guard allowed.
    EXPECT_EQ(actions, 1);
}
