#include "gui/quit_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

#include "gui/menu/application_responder.h"
#include "platform/simulated/system/simulated_system.h"
#include "tests/support/event_wait.h"

namespace {

// A real signal to this very process, handled as the program handles it.
class QuitSignalsTest : public ::testing::Test {
protected:
    QuitSignalsTest() : previous_system_(platform::SimulatedSystem::install(system_)) {
        ApplicationResponder::shared().set_terminator([this] { ++terminated; });
    }
    ~QuitSignalsTest() override {
        ApplicationResponder::shared().set_terminator(nullptr);
        platform::SimulatedSystem::install(previous_system_);
    }

    std::shared_ptr<platform::SimulatedSystem> system_ = std::make_shared<platform::SimulatedSystem>();
    std::shared_ptr<platform::SimulatedSystem> previous_system_;
    int terminated = 0;
};

// Each signal quits the way the Quit items do (the responder chain's
// terminate), once, from the main loop and not inside the handler, with a
// line in the system log; the next such signal would end the process as the
// system does.
TEST_F(QuitSignalsTest, EachSignalQuitsAsTheQuitItemDoesFromTheMainLoop) {
    for (int signal : QuitSignals::kSignals) {
        SCOPED_TRACE(QuitSignals::name_of(signal));
        terminated = 0;
        system_->system_log().clear();
        QuitSignals watch;
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_EQ(terminated, 0) << "nothing runs inside the handler";
        ASSERT_TRUE(testing_support::wait_until([this] { return terminated > 0; }));
        EXPECT_EQ(terminated, 1);
        EXPECT_TRUE(system_->system_log().contains_text(std::string("Quitting on ") + QuitSignals::name_of(signal)));
        struct sigaction now = {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "a second signal is the system's";
    }
}

TEST_F(QuitSignalsTest, TheHandlersBeforeComeBackWithItsEnd) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before[std::size(QuitSignals::kSignals)] = {};
    for (std::size_t i = 0; i < std::size(QuitSignals::kSignals); ++i)
        sigaction(QuitSignals::kSignals[i], &ignore, &before[i]);
    {
        QuitSignals watch;
        for (int signal : QuitSignals::kSignals) {
            struct sigaction now = {};
            sigaction(signal, nullptr, &now);
            EXPECT_NE(now.sa_handler, SIG_IGN) << QuitSignals::name_of(signal);
        }
        EXPECT_THROW(QuitSignals second, std::logic_error) << "one watch at a time";
    }
    for (std::size_t i = 0; i < std::size(QuitSignals::kSignals); ++i) {
        struct sigaction now = {};
        sigaction(QuitSignals::kSignals[i], &before[i], &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN) << QuitSignals::name_of(QuitSignals::kSignals[i]);
    }
    EXPECT_EQ(terminated, 0);
}

}  // namespace
