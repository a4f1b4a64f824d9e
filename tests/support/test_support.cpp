/*
 * Installs per-test fakes and puts them back: VirtualTimeTest swaps in its virtual clock and an
 * exception reporter, and CapturedStdout wraps gtest's standard-output capture.
 */
#include "tests/support/test_support.h"

namespace testing_support {

VirtualTimeTest::VirtualTimeTest()
    : clock_(std::make_shared<platform::VirtualClock>()), reported_(std::make_shared<std::vector<std::string>>()) {
    previous_ = platform::Clock::install(clock_);
    platform::set_exception_reporter([reported = reported_](const std::string& line) { reported->push_back(line); });
}

VirtualTimeTest::~VirtualTimeTest() {
    platform::set_exception_reporter(nullptr);
    platform::Clock::install(previous_);
}

CapturedStdout::CapturedStdout() {
    ::testing::internal::CaptureStdout();
}

CapturedStdout::~CapturedStdout() {
    // Capture is ended here only when text() has not already ended it, so each capture is
    // collected once.
    if (active_) ::testing::internal::GetCapturedStdout();
}

std::string CapturedStdout::text() {
    active_ = false;
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace testing_support
