// GLib names a struct member "signals", which Qt defines as a keyword: GLib first.
#include "platform/linux/secrets/secret_service_keychain.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <variant>
#include <vector>

#include "tests/support/private_bus.h"

namespace {

using platform::KeychainError;
using platform::SecretServiceKeychain;
using platform::SystemError;
using testing_support::BusService;
using testing_support::PrivateBus;

// The service attribute that items are stored under; items_with searches by the same service and
// account attributes.
const std::string kService = "com.velmora.Tarnwick";
const std::string kAccount;
// A quote, an apostrophe, a backslash and non-ASCII bytes, to check that the secret round-trips
// unchanged.
const std::string kPassword = "it's \"a\" back\\slash p\xc3\xa4ssword";

// One session bus for the whole program: GLib keeps the first session bus it
// connects to for the life of the process. The bus starts nothing by itself,
// so the keyring exists only while a test suite runs it. HOME and the runtime
// folder are the test's own: the keyring's files never touch the machine's.
class SessionEnvironment : public ::testing::Environment {
public:
    // Runs once before any test; everything the keyring and GLib read from the environment is
    // first pointed into the temporary home.
    void SetUp() override {
        home_ = std::make_unique<QTemporaryDir>();
        QDir(home_->path()).mkpath(QStringLiteral("runtime"));
        // The runtime folder is owner-only, mode 0700.
        QFile::setPermissions(home_->filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", home_->path().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", home_->filePath(QStringLiteral("runtime")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", home_->filePath(QStringLiteral("data")).toLocal8Bit());
        bus_ = std::make_unique<PrivateBus>(PrivateBus::Activation::none);
        // Exported before the first GLib session connection below, since GLib keeps whichever
        // session bus it reaches first.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toLocal8Bit());
        // The bus ends before the process: that must not end the process.
        GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_NE(connection, nullptr);
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        // Drops only the reference taken here; GLib keeps its shared session connection, now with
        // exit-on-close off.
        g_object_unref(connection);
    }
    void TearDown() override {
        // The bus stops before the home folder holding its runtime files is removed.
        bus_.reset();
        home_.reset();
    }

    static PrivateBus& bus() { return *bus_; }

private:
    // Static, so test suites reach the bus through bus() without holding the environment object.
    static inline std::unique_ptr<QTemporaryDir> home_;
    static inline std::unique_ptr<PrivateBus> bus_;
};

// Google Test takes ownership of the registered environment and runs its SetUp before the first
// test.
[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

// How an operation failed; none when it succeeded.
template <class Outcome>
std::optional<SystemError> error_of(const Outcome& outcome) {
    // Works for both Status and Result, since each exposes error() as an optional.
    return outcome.error();
}

// What a read answered: the password or none, or the error it failed with.
using ReadOutcome = std::variant<std::optional<std::string>, SystemError>;
// Puts either answer into one variant, so a single EXPECT_EQ compares password and error together
// and a failure prints whichever came back.
ReadOutcome outcome_of(const platform::Result<std::optional<std::string>>& read) {
    if (read) return read.value();
    return *read.error();
}

class LogRecorder {
public:
    // The sink captures this, so the recorder must outlive the keychain it is given to; the
    // fixture declares log_ before keychain_ for that reason.
    SecretServiceKeychain::LogLine sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
    std::vector<std::string> lines;
};

// Declared first, so that it runs before any keyring exists on the bus.
TEST(SecretServiceKeychainWithoutServiceTest, EachOperationFailsClearlyWithOneLogLine) {
    LogRecorder log;
    // No keyring has been started yet, so nothing on the bus owns org.freedesktop.secrets.
    SecretServiceKeychain keychain(std::chrono::seconds(60), log.sink());
    const std::optional<SystemError> errors[] = {
        error_of(keychain.read_password(kService, kAccount)),
        error_of(keychain.write_password(kService, kAccount, kPassword)),
        error_of(keychain.delete_password(kService, kAccount)),
    };
    for (const std::optional<SystemError>& error : errors) {
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, KeychainError::kNotAvailable);
        EXPECT_NE(error->description.find("No Secret Service is available"), std::string::npos) << error->description;
    }
    // One log line per failed operation.
    ASSERT_EQ(log.lines.size(), 3u);
    for (const std::string& line : log.lines) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

// A GNOME Keyring of the test's own, unlocked with a password on its input.
class SecretServiceKeychainTest : public ::testing::Test {
protected:
    // One keyring serves every test in the suite, so each test here deletes the items it writes.
    static void SetUpTestSuite() {
        // --unlock reads the keyring password from standard input, supplied here as the final
        // argument, so the default collection is usable at once; release hands ownership to the
        // static pointer, which TearDownTestSuite deletes.
        keyring_ = SessionEnvironment::bus()
                       .start(QStringLiteral("gnome-keyring-daemon"),
                              {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                               QStringLiteral("--components=secrets")},
                              QStringLiteral("org.freedesktop.secrets"), {}, "keyring password\n")
                       .release();
    }
    static void TearDownTestSuite() {
        delete keyring_;
        keyring_ = nullptr;
    }

    // The items holding those attributes, as any other client of the service sees them.
    static QStringList items_with(const std::string& service, const std::string& account) {
        // A separate connection to the same bus, so the search bypasses the keychain under test.
        QDBusConnection connection = SessionEnvironment::bus().connect();
        QDBusMessage search = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
        // Registers the a{ss} type so the attribute map is sent as a D-Bus dictionary.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QMap<QString, QString> attributes{{QStringLiteral("service"), QString::fromStdString(service)},
                                          {QStringLiteral("account"), QString::fromStdString(account)}};
        search << QVariant::fromValue(attributes);
        const QDBusMessage reply = connection.call(search);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        QStringList paths;
        // SearchItems answers with two arrays of object paths; if there are fewer, the failed
        // EXPECT above is already recorded and an empty list is returned.
        if (reply.arguments().size() < 2) return paths;
        for (int i = 0; i < 2; ++i) {  // unlocked, then locked items
            const QDBusArgument list = reply.arguments().at(i).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QDBusObjectPath path;
                list >> path;
                paths << path.path();
            }
            list.endArray();
        }
        return paths;
    }

    // Resolves the default alias to its collection path; returns empty on an error reply.
    static QString default_collection() {
        QDBusConnection connection = SessionEnvironment::bus().connect();
        QDBusMessage read = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
        read << QStringLiteral("default");
        const QDBusMessage reply = connection.call(read);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return reply.arguments().at(0).value<QDBusObjectPath>().path();
    }

    LogRecorder log_;
    SecretServiceKeychain keychain_{std::chrono::seconds(60), log_.sink()};

private:
    static inline BusService* keyring_ = nullptr;
};

TEST_F(SecretServiceKeychainTest, APasswordIsWrittenReadAndDeletedAsOneItemOfTheDefaultCollection) {
    // Called through the base Keychain reference, so the test exercises the interface's calls.
    platform::Keychain& keychain = keychain_;
    const platform::Status written = keychain.write_password(kService, kAccount, kPassword);
    ASSERT_TRUE(written.ok()) << written.error()->description;

    const QStringList items = items_with(kService, kAccount);
    ASSERT_EQ(items.size(), 1);
    const QString collection = default_collection();
    ASSERT_FALSE(collection.isEmpty());
    // Item paths nest under their collection's path, so this prefix shows the item was stored in
    // the default collection.
    EXPECT_TRUE(items.first().startsWith(collection + QStringLiteral("/"))) << items.first().toStdString();

    EXPECT_EQ(outcome_of(keychain.read_password(kService, kAccount)), ReadOutcome(kPassword));

    EXPECT_EQ(error_of(keychain.delete_password(kService, kAccount)), std::nullopt);
    EXPECT_TRUE(items_with(kService, kAccount).isEmpty());
    EXPECT_TRUE(log_.lines.empty());
}

TEST_F(SecretServiceKeychainTest, AMissingItemIsTheNotFoundErrorWithItsMessageAndNoLogLine) {
    // The error a missing item must produce, with the code and text exactly as given here.
    const SystemError not_found{-25300, "The specified item could not be found in the keychain."};
    EXPECT_EQ(outcome_of(keychain_.read_password(kService, "nobody")), ReadOutcome(not_found));
    EXPECT_EQ(error_of(keychain_.delete_password(kService, "nobody")), not_found);
    // Not found is an expected answer rather than a failure, so nothing is logged.
    EXPECT_TRUE(log_.lines.empty());
}

TEST_F(SecretServiceKeychainTest, WritingAgainReplacesTheItemAndOtherAccountsStayApart) {
    ASSERT_TRUE(keychain_.write_password(kService, kAccount, "first").ok());
    ASSERT_TRUE(keychain_.write_password(kService, kAccount, "second").ok());
    ASSERT_TRUE(keychain_.write_password(kService, "other", "theirs").ok());

    // The second write replaced the item instead of adding another.
    EXPECT_EQ(items_with(kService, kAccount).size(), 1);
    EXPECT_EQ(outcome_of(keychain_.read_password(kService, kAccount)), ReadOutcome("second"));
    EXPECT_EQ(outcome_of(keychain_.read_password(kService, "other")), ReadOutcome("theirs"));

    EXPECT_TRUE(keychain_.delete_password(kService, kAccount).ok());
    // Deleting one account's item leaves the other account's item in place.
    EXPECT_EQ(outcome_of(keychain_.read_password(kService, "other")), ReadOutcome("theirs"));
    EXPECT_EQ(error_of(keychain_.delete_password(kService, "other")), std::nullopt);
}

TEST_F(SecretServiceKeychainTest, AnEmptyPasswordReadsAsNone) {
    ASSERT_TRUE(keychain_.write_password(kService, kAccount, "").ok());
    // A stored empty password reads back as no password.
    EXPECT_EQ(outcome_of(keychain_.read_password(kService, kAccount)), ReadOutcome(std::optional<std::string>()));
    EXPECT_TRUE(keychain_.delete_password(kService, kAccount).ok());
}

}  // namespace
