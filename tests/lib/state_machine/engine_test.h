#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/state_machine/base.h"
#include "lib/state_machine/state.h"
#include "lib/state_machine/transition.h"
#include "lib/state_machine/transition_definition_dsl.h"
#include "tests/support/test_support.h"

namespace engine_test {

using Definition = StateMachine::State::TransitionDefinitionDSL;
using Lines = std::vector<std::string>;

// Virtual time plus a log hook that collects every line any machine logs.
class EngineTest : public testing_support::VirtualTimeTest {
protected:
    EngineTest() {
        StateMachine::Base::set_log_hook([this](const StateMachine::Base&, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(text);
        });
    }
    ~EngineTest() override { StateMachine::Base::set_log_hook(nullptr); }

    // The lines logged since the last call.
    Lines take_lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        Lines out;
        out.swap(lines_);
        return out;
    }

    static std::unique_ptr<StateMachine::Base> make_machine(platform::OptionMap options) {
        return std::make_unique<StateMachine::Base>(options);
    }

    static std::string current_name(const StateMachine::Base& machine) {
        return machine.current_state() ? machine.current_state()->symbol().text() : "<none>";
    }

private:
    std::mutex mutex_;
    Lines lines_;
};

// Runs `call` and checks that it throws exactly E with exactly `text`.
template <class E>
void expect_error(const std::function<void()>& call, const std::string& text) {
    try {
        call();
        ADD_FAILURE() << "expected an error: " << text;
    } catch (const E& error) {
        EXPECT_EQ(std::string(error.what()), text);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "wrong error type, text: " << error.what();
    }
}

// Lower-case hexadecimal of an address, made independently of the engine.
inline std::string hex_of(const void* address) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%jx", static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(address)));
    return buffer;
}

}  // namespace engine_test
