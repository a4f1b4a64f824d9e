#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/simulated/runtime/virtual_clock.h"

namespace testing_support {

// Installs a fresh virtual clock for the length of a test, and collects the
// lines that run-loop boundaries report for exceptions they caught.
class VirtualTimeTest : public ::testing::Test {
protected:
    VirtualTimeTest();
    ~VirtualTimeTest() override;

    platform::VirtualClock& clock() { return *clock_; }
    // For putting this test's clock back after something installed another.
    const std::shared_ptr<platform::VirtualClock>& clock_pointer() const { return clock_; }
    void advance(double seconds) { clock_->advance(seconds); }
    void run_pending() { clock_->run_pending(); }
    const std::vector<std::string>& reported_exceptions() const { return *reported_; }

private:
    std::shared_ptr<platform::VirtualClock> clock_;
    std::shared_ptr<platform::Clock> previous_;
    std::shared_ptr<std::vector<std::string>> reported_;
};

// Captures what is written to standard output while it lives.
class CapturedStdout {
public:
    CapturedStdout();
    ~CapturedStdout();
    std::string text();

private:
    bool active_ = true;
};

}  // namespace testing_support
