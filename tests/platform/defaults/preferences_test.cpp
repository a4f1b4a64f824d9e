/*
 * Checks that Preferences stores each setting under a key made of the process's bundle identifier,
 * an underscore and the setting's name. Every read and write goes through whichever UserDefaults
 * database ScopedUserDefaults has installed at the moment of the call, and that database stays in
 * place until the scope ends. The bundle identifier is fixed the first time it is read, so
 * installing another main bundle later does not move any key. A write that cannot be saved to disk
 * gives one system-log line and is still kept in memory.
 */
#include "platform/defaults/preferences.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "platform/defaults/user_defaults.h"
#include "platform/qt/defaults/qsettings_user_defaults.h"
#include "platform/simulated/defaults/memory_user_defaults.h"
#include "tests/support/recording_system_log.h"
#include "tests/support/temporary_bundle.h"

using platform::MemoryUserDefaults;
using platform::Preferences;
using platform::Value;

namespace {

TEST(PreferencesTest, KeysAreStoredUnderTheBundleIdentifier) {
    auto defaults = std::make_shared<MemoryUserDefaults>();
    platform::ScopedUserDefaults scoped(defaults);
    // For example, "threshold" becomes the bundle identifier followed by "_threshold".
    EXPECT_EQ(Preferences::stored_key("threshold"), "com.velmora.Tarnwick_threshold");
    Preferences::write("threshold", 30);
    EXPECT_EQ(defaults->read("com.velmora.Tarnwick_threshold"), Value(30));
    EXPECT_EQ(Preferences::read("threshold"), Value(30));
    // Writing an empty Value removes the entry instead of storing a none, which leaves the
    // database with no entries at all.
    Preferences::write("threshold", Value());
    EXPECT_TRUE(defaults->entries().empty());
    EXPECT_TRUE(Preferences::read("threshold").is_none());
}

TEST(PreferencesTest, TheBundleIdentifierIsReadOnceForTheProcess) {
    auto defaults = std::make_shared<MemoryUserDefaults>();
    platform::ScopedUserDefaults scoped(defaults);
    // This first read fixes the identifier for the rest of the process.
    EXPECT_EQ(Preferences::bundle_identifier(), "com.velmora.Tarnwick");
    testing_support::TemporaryBundle other;
    other.write("Info.plist",
                "<plist><dict><key>CFBundleIdentifier</key><string>org.example.Other</string></dict></plist>");
    // The other bundle carries a different identifier, yet the write below still lands under the
    // first one, which shows the identifier was kept.
    testing_support::ScopedMainBundle main(other.path());
    Preferences::write("k", 1);
    EXPECT_EQ(defaults->read("com.velmora.Tarnwick_k"), Value(1));
}

TEST(PreferencesTest, UsesTheDatabaseInstalledAtEachCall) {
    auto first = std::make_shared<MemoryUserDefaults>();
    auto second = std::make_shared<MemoryUserDefaults>();
    {
        platform::ScopedUserDefaults scoped(first);
        Preferences::write("k", "one");
    }
    // The inner scope has ended, so a new database is installed; the earlier write exists only in
    // first.
    platform::ScopedUserDefaults scoped(second);
    EXPECT_TRUE(Preferences::read("k").is_none());
    EXPECT_EQ(first->read("com.velmora.Tarnwick_k"), Value("one"));
}

TEST(PreferencesTest, AKeyMadeOnceReadsItsEntryFromTheDatabaseInstalledAtEachCall) {
    // A Key works out its stored form once and is tied to no database, while each read through it
    // asks the database installed at that moment.
    const Preferences::Key key("threshold");
    EXPECT_EQ(key.stored(), Preferences::stored_key("threshold"));
    auto first = std::make_shared<MemoryUserDefaults>();
    auto second = std::make_shared<MemoryUserDefaults>();
    // Seeds first directly under the stored key before installing it, so the read below must come
    // from the raw entry.
    first->write(key.stored(), 30);
    {
        platform::ScopedUserDefaults scoped(first);
        EXPECT_EQ(Preferences::read(key), Value(30));
        // A write by name and a read by Key reach the same entry.
        Preferences::write("threshold", 31);
        EXPECT_EQ(Preferences::read(key), Value(31));
    }
    platform::ScopedUserDefaults scoped(second);
    EXPECT_TRUE(Preferences::read(key).is_none());
}

// The settings file cannot be written (here: its folder cannot be made,
// since a plain file stands where the folder belongs). Each write is one line
// in the system log and the caller goes on; what was written holds for the
// rest of the run.
TEST(PreferencesTest, AWriteThatCannotBeSavedIsOneLogLineAndHoldsInMemory) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file named config sits where the settings folder must go, so the folder can never be
    // created.
    const std::string blocker = dir.path().toStdString() + "/config";
    {
        QFile f(QString::fromStdString(blocker));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const std::string path = blocker + "/com.velmora.Tarnwick.conf";
    auto log = testing_support::RecordingSystemLog::install();
    platform::ScopedUserDefaults scoped(std::make_shared<platform::QSettingsUserDefaults>(path));
    EXPECT_NO_THROW(Preferences::write("first_start", false));
    EXPECT_NO_THROW(Preferences::write("threshold", 30));
    EXPECT_EQ(Preferences::read("first_start"), Value(false));
    EXPECT_EQ(Preferences::read("threshold"), Value(30));
    // Exactly one line per failed write, naming the setting and the file path.
    EXPECT_EQ(log->lines(),
              (std::vector<std::string>{
                  "Cannot save the setting first_start (it holds until Tarnwick quits): Cannot write the user defaults "
                  "to " +
                      path + ": the file or its folder cannot be written",
                  "Cannot save the setting threshold (it holds until Tarnwick quits): Cannot write the user defaults "
                  "to " +
                      path + ": the file or its folder cannot be written"}));
    log->uninstall();
}

}  // namespace
