/*
 * Tests PamPasswordCheck against a PAM configuration folder of its own, where pam_matrix checks
 * passwords from a passdb file the fixture writes. The fixture copies the packaged tarnwick
 * service file and rewrites its @include lines to point at the folder's common-auth and
 * common-account, so the cases exercise the packaged rules themselves. The tests cover checks by
 * user name, checks by user id through IdentityAuthority, deferred checks answered through a
 * virtual clock, conversation messages, echoing prompts, and services that cannot load. Log lines
 * go into lines_, which most tests expect to stay empty.
 */
#include "platform/linux/pam/pam_password_check.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/simulated/runtime/virtual_clock.h"

namespace {

using platform::PamPasswordCheck;

// What a check answered: true or false, or none when it failed.
std::optional<bool> verdict(const platform::Result<bool>& result) {
    // A failed Result maps to nullopt, so a single comparison with true or false also catches
    // failures.
    if (!result) return std::nullopt;
    return result.value();
}

std::string current_user() {
    // getpwuid returns null when the uid has no passwd entry, and the resulting empty name makes
    // the uid test's first assertion fail.
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr ? entry->pw_name : "";
}

// A user id that no account has.
uid_t unused_uid() {
    // Counting up from a fixed id until getpwuid finds no entry gives an id that has no account.
    uid_t uid = 60000;
    while (getpwuid(uid) != nullptr) ++uid;
    return uid;
}

// These absolute module paths are used both by the generated common files and by the extra
// services that some tests write.
const QString kMatrix = QStringLiteral("/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so");
const QString kChatty = QStringLiteral("/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_chatty.so");

// A PAM configuration folder of the test's own, checking passwords against a
// pam_matrix password file instead of the machine's accounts.
class PamPasswordCheckTest : public ::testing::Test {
protected:
    // Each passdb line reads user:password:service, so alice may use only tarnwick, bob only sshd
    // and carol only chatty. The current user's line lets the uid-based tests resolve a real
    // account name.
    PamPasswordCheckTest() {
        write(QStringLiteral("passdb"),
              "alice:s3cret 'quote' \\back \xc3\xa9t\xc3\xa9:tarnwick\n"
              "carol:other:chatty\n"
              "bob:hunter2:sshd\n" +
                  QByteArray::fromStdString(current_user()) + ":mine \xc3\xa4:tarnwick\n");
        // What the packaged service file includes, with pam_matrix standing in for pam_unix.
        const QString matrix = kMatrix + QStringLiteral(" passdb=") + dir_.filePath(QStringLiteral("passdb"));
        write(QStringLiteral("common-auth"), ("auth required " + matrix + "\n").toUtf8());
        write(QStringLiteral("common-account"), ("account required " + matrix + "\n").toUtf8());
        // PAM resolves a relative @include in the system's folder whatever the
        // configuration folder: point the packaged file's includes here.
        QFile packaged(QStringLiteral(TARNWICK_SOURCE_DIR "/packaging/pam.d/tarnwick"));
        EXPECT_TRUE(packaged.open(QIODevice::ReadOnly));
        QByteArray service = packaged.readAll();
        // Both includes must stand on lines of their own, or the replacement below would leave the
        // file reading the system's common files.
        EXPECT_TRUE(service.contains("\n@include common-auth\n"));
        EXPECT_TRUE(service.contains("\n@include common-account\n"));
        // Replacing the shared prefix rewrites both includes at once into absolute paths in the
        // temporary folder.
        service.replace("@include common-", "@include " + dir_.path().toUtf8() + "/common-");
        write(QStringLiteral("tarnwick"), service);
    }

    void write(const QString& name, const QByteArray& text) {
        QFile file(dir_.filePath(name));
        // ASSERT returns from write only, and the QFile flushes and closes when it leaves scope,
        // before PAM ever reads the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    std::string config_dir() const { return dir_.path().toStdString(); }

    // A check whose log lines land in lines_.
    PamPasswordCheck check(const std::string& service) {
        // config_dir makes PAM look up the service in the temporary folder instead of the
        // system's.
        return PamPasswordCheck(service, config_dir(), [this](const std::string& line) { lines_.push_back(line); });
    }

    QTemporaryDir dir_;
    std::vector<std::string> lines_;
};

// Only the exact stored bytes pass. A password missing the escaped bytes, an empty password, an
// unknown user, or bob's right password on a service his line does not allow all answer false, and
// none of them is a failure.
TEST_F(PamPasswordCheckTest, ThePackagedServiceAcceptsOnlyTheRightPasswordOfAnAllowedUser) {
    struct Case {
        const char* user;
        const char* password;
        bool accepted;
    };
    const Case cases[] = {
        {"alice", "s3cret 'quote' \\back \xc3\xa9t\xc3\xa9", true},
        {"alice", "s3cret 'quote' \\back ete", false},
        {"alice", "", false},
        {"mallory", "s3cret 'quote' \\back \xc3\xa9t\xc3\xa9", false},
        // Right password, but the account may not use this service.
        {"bob", "hunter2", false},
    };
    PamPasswordCheck pam = check("tarnwick");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " / " + c.password);
        const platform::Result<bool> result = pam.check_user(c.user, c.password);
        // On a failure the description is printed, which tells a failure apart from a rejection.
        EXPECT_EQ(verdict(result), c.accepted) << (result ? "" : result.error()->description);
    }
    // Answers, not failures: nothing to log.
    EXPECT_TRUE(lines_.empty());
}

// IdentityAuthority::check_password takes a uid, so the account name is resolved first, and an id
// with no account answers false rather than failing.
TEST_F(PamPasswordCheckTest, TheFacilityChecksTheAccountOfAUserId) {
    ASSERT_FALSE(current_user().empty());
    struct Case {
        const char* name;
        uid_t uid;
        const char* password;
        bool accepted;
    };
    const Case cases[] = {
        {"right password", getuid(), "mine \xc3\xa4", true},
        {"wrong password", getuid(), "mine a", false},
        {"no account for the id", unused_uid(), "mine \xc3\xa4", false},
    };
    PamPasswordCheck pam = check("tarnwick");
    platform::IdentityAuthority& authority = pam;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verdict(authority.check_password(c.uid, c.password)), c.accepted);
    }
    EXPECT_TRUE(lines_.empty());
}

// The check made away from the main thread, as the password sheet asks it:
// the answers come on the main queue once the worker is done.
TEST_F(PamPasswordCheckTest, ACheckMadeLaterAnswersOnTheMainQueue) {
    // With the virtual clock installed, main-queue work waits until run_pending runs it.
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock installed(clock);
    auto pam = std::make_shared<PamPasswordCheck>("tarnwick", config_dir(),
                                                  [this](const std::string& line) { lines_.push_back(line); });
    std::vector<std::optional<bool>> answers;
    for (const char* password : {"mine \xc3\xa4", "mine a"})
        pam->check_password_later(getuid(), password, [&answers](const platform::Result<bool>& answer) {
            answers.push_back(verdict(answer));
        });
    // The worker's checks are finished, yet their answers stay queued: none arrive before
    // run_pending, and both arrive in order after it.
    platform::IdentityAuthority::drain_checks();
    EXPECT_TRUE(answers.empty());
    clock->run_pending();
    EXPECT_EQ(answers, (std::vector<std::optional<bool>>{true, false}));
    EXPECT_TRUE(lines_.empty());
}

// pam_chatty sends messages before pam_matrix asks for the password, and the check must
// acknowledge them and still reach the right verdict in both directions.
TEST_F(PamPasswordCheckTest, MessagesAlongTheWayAreAcknowledgedAndTheCheckGoesOn) {
    write(QStringLiteral("chatty"),
          ("auth required " + kChatty + " num_lines=3 info error\n" + "auth required " + kMatrix +
           " passdb=" + dir_.filePath(QStringLiteral("passdb")) + "\n" + "account required " + kMatrix +
           " passdb=" + dir_.filePath(QStringLiteral("passdb")) + "\n")
              .toUtf8());
    PamPasswordCheck pam = check("chatty");
    EXPECT_EQ(verdict(pam.check_user("carol", "other")), true);
    EXPECT_EQ(verdict(pam.check_user("carol", "wrong")), false);
}

TEST_F(PamPasswordCheckTest, APromptThatWouldShowThePasswordIsNotAnswered) {
    // The echo option turns the password prompt into one that shows what is typed, and the result
    // may be false or a failure but never acceptance.
    write(QStringLiteral("echoing"),
          ("auth required " + kMatrix + " echo passdb=" + dir_.filePath(QStringLiteral("passdb")) + "\n").toUtf8());
    const platform::Result<bool> result =
        check("echoing").check_user("alice", "s3cret 'quote' \\back \xc3\xa9t\xc3\xa9");
    EXPECT_NE(verdict(result), true);
}

TEST_F(PamPasswordCheckTest, AServiceThatCannotRunIsAFailureWithOneLogLineNotARejection) {
    // broken names module files that do not exist, while missing has no service file at all.
    write(QStringLiteral("broken"), "auth required /nonexistent/pam_nothing.so\naccount required /nonexistent/x.so\n");
    for (const char* service : {"broken", "missing"}) {
        SCOPED_TRACE(service);
        lines_.clear();
        // In both cases the outcome is a failure logged in one line that names the service and
        // never contains the password.
        const platform::Result<bool> result = check(service).check_user("alice", "s3cret x");
        ASSERT_FALSE(result.ok());
        EXPECT_FALSE(result.error()->description.empty());
        ASSERT_EQ(lines_.size(), 1u);
        EXPECT_EQ(lines_.front(), result.error()->description);
        EXPECT_NE(lines_.front().find(service), std::string::npos) << lines_.front();
        EXPECT_EQ(lines_.front().find("s3cret"), std::string::npos);
    }
}

}  // namespace
