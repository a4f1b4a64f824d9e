#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <memory>

#include "platform/linux/session/logind_session.h"
#include "tests/support/event_wait.h"
#include "tests/support/logind_mock.h"
#include "tests/support/private_bus.h"
#include "tests/support/recording_system_log.h"

namespace testing_support {

// A private bus with a fake logind that knows this process's session, one
// connection that serves as both system and session bus, and a system log
// that keeps its lines.
class LogindTest : public ::testing::Test {
protected:
    LogindTest()
        : connection_(bus_.connect()), logind_(bus_, connection_, ::getpid()), log_(RecordingSystemLog::install()) {}
    ~LogindTest() override { log_->uninstall(); }

    // Our session, found (the test fails when it is not).
    std::shared_ptr<platform::LogindSession> found_session() {
        auto session = std::make_shared<platform::LogindSession>(connection_, ::getpid(), std::nullopt);
        EXPECT_TRUE(wait_until([&] { return session->state() != platform::LogindSession::State::resolving; }));
        EXPECT_EQ(session->state(), platform::LogindSession::State::ready) << log_->all();
        EXPECT_TRUE(wait_until([&] { return session->locked_hint().has_value(); }));
        return session;
    }

    PrivateBus bus_;
    QDBusConnection connection_;
    LogindMock logind_;
    std::shared_ptr<RecordingSystemLog> log_;
};

}  // namespace testing_support
