#include "platform/linux/pam/pam_password_check.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using platform::PamPasswordCheck;
using Verdict = PamPasswordCheck::Verdict;

const QString kMatrix = QStringLiteral("/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so");
const QString kChatty = QStringLiteral("/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_chatty.so");

// A PAM configuration folder of the test's own, checking passwords against a
// pam_matrix password file instead of the machine's accounts.
class PamPasswordCheckTest : public ::testing::Test {
protected:
    PamPasswordCheckTest() {
        write(QStringLiteral("passdb"),
              "alice:s3cret 'quote' \\back \xc3\xa9t\xc3\xa9:tarnwick\n"
              "carol:other:chatty\n"
              "bob:hunter2:sshd\n");
        // What the packaged service file includes, with pam_matrix standing in for pam_unix.
        const QString matrix = kMatrix + QStringLiteral(" passdb=") + dir_.filePath(QStringLiteral("passdb"));
        write(QStringLiteral("common-auth"), ("auth required " + matrix + "\n").toUtf8());
        write(QStringLiteral("common-account"), ("account required " + matrix + "\n").toUtf8());
        // PAM resolves a relative @include in the system's folder whatever the
        // configuration folder: point the packaged file's includes here.
        QFile packaged(QStringLiteral(TARNWICK_SOURCE_DIR "/packaging/pam.d/tarnwick"));
        EXPECT_TRUE(packaged.open(QIODevice::ReadOnly));
        QByteArray service = packaged.readAll();
        EXPECT_TRUE(service.contains("\n@include common-auth\n"));
        EXPECT_TRUE(service.contains("\n@include common-account\n"));
        service.replace("@include common-", "@include " + dir_.path().toUtf8() + "/common-");
        write(QStringLiteral("tarnwick"), service);
    }

    void write(const QString& name, const QByteArray& text) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    std::string config_dir() const { return dir_.path().toStdString(); }

    QTemporaryDir dir_;
};

TEST_F(PamPasswordCheckTest, ThePackagedServiceAcceptsOnlyTheRightPasswordOfAnAllowedUser) {
    struct Case {
        const char* user;
        const char* password;
        Verdict verdict;
    };
    const Case cases[] = {
        {"alice", "s3cret 'quote' \\back \xc3\xa9t\xc3\xa9", Verdict::accepted},
        {"alice", "s3cret 'quote' \\back ete", Verdict::rejected},
        {"alice", "", Verdict::rejected},
        {"mallory", "s3cret 'quote' \\back \xc3\xa9t\xc3\xa9", Verdict::rejected},
        // Right password, but the account may not use this service.
        {"bob", "hunter2", Verdict::rejected},
    };
    const PamPasswordCheck check("tarnwick", config_dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " / " + c.password);
        const PamPasswordCheck::Outcome outcome = check.check(c.user, c.password);
        EXPECT_EQ(outcome.verdict, c.verdict) << outcome.description;
        EXPECT_FALSE(outcome.description.empty());
        EXPECT_EQ(outcome.description.find(c.password[0] != '\0' ? c.password : "\x01"), std::string::npos);
    }
}

TEST_F(PamPasswordCheckTest, MessagesAlongTheWayAreAcknowledgedAndTheCheckGoesOn) {
    write(QStringLiteral("chatty"),
          ("auth required " + kChatty + " num_lines=3 info error\n" + "auth required " + kMatrix +
           " passdb=" + dir_.filePath(QStringLiteral("passdb")) + "\n" + "account required " + kMatrix +
           " passdb=" + dir_.filePath(QStringLiteral("passdb")) + "\n")
              .toUtf8());
    const PamPasswordCheck check("chatty", config_dir());
    EXPECT_EQ(check.check("carol", "other").verdict, Verdict::accepted);
    EXPECT_EQ(check.check("carol", "wrong").verdict, Verdict::rejected);
}

TEST_F(PamPasswordCheckTest, APromptThatWouldShowThePasswordIsNotAnswered) {
    write(QStringLiteral("echoing"),
          ("auth required " + kMatrix + " echo passdb=" + dir_.filePath(QStringLiteral("passdb")) + "\n").toUtf8());
    const PamPasswordCheck::Outcome outcome =
        PamPasswordCheck("echoing", config_dir()).check("alice", "s3cret 'quote' \\back \xc3\xa9t\xc3\xa9");
    EXPECT_NE(outcome.verdict, Verdict::accepted) << outcome.description;
}

TEST_F(PamPasswordCheckTest, AServiceThatCannotRunIsAFailureNotARejection) {
    write(QStringLiteral("broken"), "auth required /nonexistent/pam_nothing.so\naccount required /nonexistent/x.so\n");
    struct Case {
        const char* service;
    };
    for (const Case c : {Case{"broken"}, Case{"missing"}}) {
        SCOPED_TRACE(c.service);
        const PamPasswordCheck::Outcome outcome = PamPasswordCheck(c.service, config_dir()).check("alice", "x");
        EXPECT_EQ(outcome.verdict, Verdict::failed) << outcome.description;
        EXPECT_FALSE(outcome.description.empty());
    }
}

}  // namespace
