#include "platform/system/identity_authority.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/clock.h"
#include "tests/support/test_support.h"

namespace {

using platform::Result;

// An authority whose one right password is "right". Each check notes the
// thread it ran on and may be held until the test lets it go; "throw" makes
// it throw, as a broken backend could.
class ThreadNotingAuthority : public platform::IdentityAuthority {
public:
    Result<bool> check_password(uid_t, const std::string& password) override {
        threads.push_back(std::this_thread::get_id());
        if (hold) hold->wait();
        if (password == "throw") throw std::runtime_error("broken backend");
        return password == "right";
    }
    std::vector<std::thread::id> threads;
    std::shared_future<void> hold_future;
    std::shared_future<void>* hold = nullptr;
};

class BackgroundCheckTest : public testing_support::VirtualTimeTest {
protected:
    // Asks for a check later, noting each answer and the thread it came on.
    void ask(platform::IdentityAuthority& authority, const std::string& password) {
        authority.check_password_later(1000, password, [this, password](const Result<bool>& answer) {
            answer_threads.push_back(std::this_thread::get_id());
            answers.push_back(password + "=" + (answer ? (answer.value() ? "yes" : "no") : "failed"));
        });
    }
    // Lets the checks finish, then runs the main queue as the event loop would.
    void finish() {
        platform::IdentityAuthority::drain_checks();
        run_pending();
    }

    std::vector<std::string> answers;
    std::vector<std::thread::id> answer_threads;
};

// The check runs on a worker, the caller goes on at once, and each answer
// arrives on the main queue, once, in the order asked.
TEST_F(BackgroundCheckTest, ChecksRunOnAWorkerAndAnswerOnTheMainQueueOnceEach) {
    auto authority = std::make_shared<ThreadNotingAuthority>();
    std::promise<void> release;
    authority->hold_future = release.get_future().share();
    authority->hold = &authority->hold_future;
    ask(*authority, "right");
    ask(*authority, "wrong");
    ask(*authority, "throw");
    // The first check is still held: the caller is not.
    run_pending();
    EXPECT_TRUE(answers.empty());
    release.set_value();
    finish();
    EXPECT_EQ(answers, (std::vector<std::string>{"right=yes", "wrong=no", "throw=failed"}));
    ASSERT_EQ(authority->threads.size(), 3u);
    for (auto thread : authority->threads) EXPECT_NE(thread, std::this_thread::get_id());
    for (auto thread : answer_threads) EXPECT_EQ(thread, std::this_thread::get_id());
    finish();
    EXPECT_EQ(answers.size(), 3u);
}

// A check outlives whoever asked: the pending check keeps the authority
// alive until it has answered.
TEST_F(BackgroundCheckTest, APendingCheckKeepsItsAuthority) {
    auto authority = std::make_shared<ThreadNotingAuthority>();
    std::weak_ptr<ThreadNotingAuthority> watch = authority;
    ask(*authority, "right");
    authority.reset();
    finish();
    EXPECT_EQ(answers, (std::vector<std::string>{"right=yes"}));
    EXPECT_TRUE(watch.expired());
}

}  // namespace
