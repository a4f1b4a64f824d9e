/*
 * Tests for QSettingsUserDefaults, a store of Value entries in an INI-style file. Every write is
 * expected on disk when it returns, and a later instance on the same file or on a copy must read
 * each value back with its kind. The fixture gives each test a fresh temporary folder, and file()
 * builds paths inside it. FoundFileTest places something unusable or usable where the file belongs
 * and installs a recording system log. It then checks that the constructor either reads the file,
 * or renames it aside, logs one line and starts empty. The last tests cover clashing aside names
 * and a file that cannot be renamed.
 */
#include "platform/qt/defaults/qsettings_user_defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime/clock.h"
#include "tests/support/recording_system_log.h"

using platform::QSettingsUserDefaults;
using platform::Value;

namespace {

class QSettingsUserDefaultsTest : public ::testing::Test {
protected:
    // Every path used in the tests lies in this folder, so nothing can be checked if it was not
    // created.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Joins name to the temporary folder; a nested name such as a/b/defaults.conf keeps its
    // subfolders.
    std::string file(const char* name = "defaults.conf") const { return dir_.path().toStdString() + "/" + name; }

    static std::string contents(const std::string& path) {
        QFile f(QString::fromStdString(path));
        // A missing or unreadable file reads as empty text, so the find checks treat it as having
        // no entries.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll().toStdString();
    }

    QTemporaryDir dir_;
};

TEST_F(QSettingsUserDefaultsTest, EveryWriteIsOnDiskWhenItReturns) {
    QSettingsUserDefaults defaults(file());
    defaults.write("com.velmora.Tarnwick_threshold", 42);
    // Checks the raw file text right after the write, without first destroying or flushing the
    // instance.
    EXPECT_NE(contents(file()).find("com.velmora.Tarnwick_threshold=42"), std::string::npos) << contents(file());
    defaults.write("com.velmora.Tarnwick_lock_on_signal", false);
    EXPECT_NE(contents(file()).find("com.velmora.Tarnwick_lock_on_signal=false"), std::string::npos);
    // Writing an empty Value removes the entry, so no line containing threshold may remain.
    defaults.write("com.velmora.Tarnwick_threshold", Value());
    EXPECT_EQ(contents(file()).find("threshold"), std::string::npos) << contents(file());
}

// The texts that a plain INI entry could not tell from other kinds, or that
// the INI syntax gives a meaning.
const Value kTrickyValues[] = {
    Value(true),
    Value(false),
    Value(25),
    Value(-1),
    Value(1LL << 40),
    Value(2.5),
    Value("true"),
    Value("false"),
    Value("25"),
    Value("2.5"),
    Value(""),
    Value("@ByteArray(x)"),
    Value("@@at"),
    Value("a, b"),
    Value("x=y; z # w"),
    Value("line\nbreak \"quoted\""),
    Value("  spaced  "),
    Value("Anna’s phone ☎"),
    Value("back\\slash"),
};

TEST_F(QSettingsUserDefaultsTest, ARestartReadsEveryValueBackWithItsKind) {
    {
        QSettingsUserDefaults first(file());
        int i = 0;
        for (const auto& value : kTrickyValues) first.write("key" + std::to_string(i++), value);
    }
    // A second instance on the same file, and one on a copy that no instance
    // of this process has read before (so nothing can come from a cache).
    ASSERT_TRUE(QFile::copy(QString::fromStdString(file()), QString::fromStdString(file("copy.conf"))));
    QSettingsUserDefaults second(file());
    QSettingsUserDefaults fresh(file("copy.conf"));
    int i = 0;
    for (const auto& value : kTrickyValues) {
        std::string key = "key" + std::to_string(i++);
        // Value equality checks the kind as well as the content, so "25" must not come back as the
        // number 25, nor true as the text "true".
        EXPECT_EQ(second.read(key), value) << key << " " << value.inspect();
        EXPECT_EQ(fresh.read(key), value) << key << " " << value.inspect() << "\n" << contents(file("copy.conf"));
    }
}

TEST_F(QSettingsUserDefaultsTest, PlainEntriesWrittenByHandReadAsTheirKind) {
    QFile f(QString::fromStdString(file()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Hand-written entries carry no kind markers, so the expectations below show that bare text is
    // read as a bool, an integer, a double or a string according to its form.
    f.write("[General]\nflag=true\nnumber=25\nreal=0.5\nname=Anna\ncomma=a, b\n");
    f.close();
    QSettingsUserDefaults defaults(file());
    EXPECT_EQ(defaults.read("flag"), Value(true));
    EXPECT_EQ(defaults.read("number"), Value(25));
    EXPECT_EQ(defaults.read("real"), Value(0.5));
    EXPECT_EQ(defaults.read("name"), Value("Anna"));
    // An unquoted comma stays inside one string and does not split the entry into a list.
    EXPECT_EQ(defaults.read("comma"), Value("a, b"));
}

TEST_F(QSettingsUserDefaultsTest, AWriteThatCannotReachTheDiskFails) {
    // A folder that cannot be made: its parent is a plain file.
    QFile blocker(QString::fromStdString(file("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Creating sub would need blocker to be a folder, so the file cannot be created and the write
    // must throw.
    QSettingsUserDefaults defaults(file("blocker") + "/sub/defaults.conf");
    try {
        defaults.write("key", 1);
        FAIL() << "the write reported success";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot write the user defaults to"), std::string::npos) << e.what();
    }
}

TEST_F(QSettingsUserDefaultsTest, MakesTheFoldersOfItsFile) {
    QSettingsUserDefaults defaults(file("a/b/defaults.conf"));
    defaults.write("key", "value");
    EXPECT_NE(contents(file("a/b/defaults.conf")).find("key="), std::string::npos);
}

TEST_F(QSettingsUserDefaultsTest, TheDefaultDatabaseIsNamedAfterTheBundleInTheConfigFolder) {
    // Saves the variable, and whether it was set at all, so that the end of the test can restore
    // it or unset it exactly.
    QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
    std::string expected = dir_.path().toStdString() + "/com.velmora.Tarnwick.conf";
    // With XDG_CONFIG_HOME set, the default path is that folder followed by the bundle-named .conf
    // file.
    EXPECT_EQ(QSettingsUserDefaults::default_file_path(), expected);
    {
        // The default constructor is expected to use default_file_path.
        QSettingsUserDefaults defaults;
        EXPECT_EQ(defaults.file_path(), expected);
        defaults.write("com.velmora.Tarnwick_first_start", false);
    }
    EXPECT_NE(contents(expected).find("com.velmora.Tarnwick_first_start=false"), std::string::npos);
    if (had) {
        qputenv("XDG_CONFIG_HOME", previous);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
}

// What stands where the settings file belongs at start, and what the
// database does with it: a file it cannot use is kept under another name (with
// the clock's time in it), one log line says so, and the database starts
// empty and writable; a usable file is read as it is.
struct FoundFileCase {
    const char* name;
    // Puts something at `path`; `scratch` is a folder for anything else it needs.
    std::function<void(const std::string& path, const std::string& scratch)> make;
    const char* why;  // the reason the log gives, or none when the file is usable
};

void PrintTo(const FoundFileCase& c, std::ostream* os) {
    *os << c.name;
}

// An ASSERT inside a void helper ends only the helper on failure, not the test that called it.
void write_bytes(const std::string& path, const QByteArray& bytes) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray random_bytes(qsizetype size) {
    QByteArray bytes(size, '\0');
    // The fixed seed gives the same bytes on every call, so a later call can recreate the expected
    // file content for comparison.
    QRandomGenerator generator(21);
    for (auto& byte : bytes) byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// A usable file; the usable cases read its threshold of 42 back.
const QByteArray kGoodFile = "[General]\ncom.velmora.Tarnwick_threshold=42\n";

class FoundFileTest : public QSettingsUserDefaultsTest, public ::testing::WithParamInterface<FoundFileCase> {
protected:
    // Uninstalls the log that the member initializer installed, so that it does not outlive the
    // test.
    void TearDown() override { log_->uninstall(); }
    std::shared_ptr<testing_support::RecordingSystemLog> log_ = testing_support::RecordingSystemLog::install();
};

TEST_P(FoundFileTest, IsKeptAsideOrRead) {
    const FoundFileCase& c = GetParam();
    const std::string path = file("com.velmora.Tarnwick.conf");
    const std::string scratch = file("scratch");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(scratch)));
    c.make(path, scratch);
    struct stat before {};
    // lstat describes the entry itself rather than a link's target, so its inode and device
    // identify what stood at the path.
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    // The expected aside name is computed from the shared clock's current time before the
    // constructor runs.
    const std::string aside = QSettingsUserDefaults::aside_path(path, platform::Clock::shared().now());

    QSettingsUserDefaults defaults(path);

    // A null why marks a usable file: no log line, its value is read, and writes go to the same
    // path.
    if (!c.why) {
        EXPECT_TRUE(log_->lines().empty()) << log_->all();
        EXPECT_EQ(defaults.read("com.velmora.Tarnwick_threshold"), Value(42));
        defaults.write("com.velmora.Tarnwick_max_timeout", 20);
        EXPECT_NE(contents(path).find("com.velmora.Tarnwick_max_timeout=20"), std::string::npos);
        return;
    }
    ASSERT_EQ(log_->lines().size(), 1u) << log_->all();
    EXPECT_EQ(log_->lines()[0], "The settings file " + path + " cannot be used (" + c.why + "); it was kept as " +
                                    aside + " and Tarnwick starts with its default settings");
    // The very entry that stood there, moved whole (a link as a link).
    struct stat kept {};
    ASSERT_EQ(::lstat(aside.c_str(), &kept), 0);
    // The same inode and device mean the entry was renamed, not copied; for a symbolic link this
    // is the link's own inode.
    EXPECT_EQ(kept.st_ino, before.st_ino);
    EXPECT_EQ(kept.st_dev, before.st_dev);
    // Every setting reads as its default, and writes reach a new file.
    EXPECT_TRUE(defaults.read("com.velmora.Tarnwick_threshold").is_none());
    defaults.write("com.velmora.Tarnwick_first_start", false);
    // The new file holds only this one entry, so nothing from the file set aside carried over.
    EXPECT_EQ(contents(path), "[General]\ncom.velmora.Tarnwick_first_start=false\n");
    // Writing the fresh file adds no second log line.
    EXPECT_EQ(log_->lines().size(), 1u) << log_->all();
    // A restart reads what was written.
    EXPECT_EQ(QSettingsUserDefaults(path).read("com.velmora.Tarnwick_first_start"), Value(false));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FoundFileTest,
    ::testing::Values(
        FoundFileCase{"random_bytes",
                      [](const std::string& path, const std::string&) { write_bytes(path, random_bytes(200 * 1024)); },
                      "it is not a settings file"},
        FoundFileCase{"unclosed_group",
                      [](const std::string& path, const std::string&) {
                          // The group header lacks its closing bracket.
                          write_bytes(path, "[General\ncom.velmora.Tarnwick_threshold=42\n");
                      },
                      "it is not a settings file"},
        FoundFileCase{"folder",
                      [](const std::string& path, const std::string&) {
                          // A folder, with a file inside it, stands at the path.
                          ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
                          write_bytes(path + "/inside", "kept");
                      },
                      "it is a folder"},
        // Reading a pipe waits for a writer for ever.
        FoundFileCase{"pipe",
                      [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                      "it is not a regular file"},
        // Reading /dev/zero never ends.
        FoundFileCase{
            "link_to_a_device",
            [](const std::string& path, const std::string&) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
            "it is not a regular file"},
        FoundFileCase{"settings_file",
                      [](const std::string& path, const std::string&) { write_bytes(path, kGoodFile); }, nullptr},
        // Settings kept elsewhere and linked in, as dotfile managers do.
        FoundFileCase{"link_to_a_settings_file",
                      [](const std::string& path, const std::string& scratch) {
                          // The link points to a regular, valid file, which is expected to be read
                          // just like the file itself.
                          write_bytes(scratch + "/real.conf", kGoodFile);
                          ASSERT_EQ(::symlink((scratch + "/real.conf").c_str(), path.c_str()), 0);
                      },
                      nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QSettingsUserDefaultsTest, AFileSetAsideTwiceInOneSecondKeepsBoth) {
    auto log = testing_support::RecordingSystemLog::install();
    const std::string path = file("com.velmora.Tarnwick.conf");
    // Both constructions below are expected to fall in the same second as this time, so the second
    // file set aside takes the -2 suffix.
    const std::string aside = QSettingsUserDefaults::aside_path(path, platform::Clock::shared().now());
    write_bytes(path, random_bytes(200 * 1024));
    { QSettingsUserDefaults first(path); }
    // The first instance moved the random bytes aside, so a new unusable file now takes their
    // place.
    write_bytes(path, "[broken\n");
    { QSettingsUserDefaults second(path); }
    // The first aside file keeps the random bytes, and the one suffixed -2 keeps the broken
    // header.
    EXPECT_EQ(contents(aside), random_bytes(200 * 1024).toStdString());
    EXPECT_EQ(contents(aside + "-2"), "[broken\n");
    ASSERT_EQ(log->lines().size(), 2u) << log->all();
    EXPECT_NE(log->lines()[1].find("it was kept as " + aside + "-2 "), std::string::npos) << log->all();
    log->uninstall();
}

TEST_F(QSettingsUserDefaultsTest, AFileThatCannotBeMovedAsideIsNeitherReadNorOverwritten) {
    auto log = testing_support::RecordingSystemLog::install();
    // A name so long that the name with the time added cannot exist.
    const std::string path = file((std::string(240, 'n') + ".conf").c_str());
    write_bytes(path, random_bytes(200 * 1024));
    QSettingsUserDefaults defaults(path);
    ASSERT_EQ(log->lines().size(), 1u) << log->all();
    EXPECT_EQ(log->lines()[0], "The settings file " + path +
                                   " cannot be used (it is not a settings file) nor moved aside (File name too long); "
                                   "Tarnwick starts with its default settings and cannot save them");
    EXPECT_TRUE(defaults.read("com.velmora.Tarnwick_threshold").is_none());
    // The write is refused with an error that names the path, because the file could not be moved
    // aside.
    try {
        defaults.write("com.velmora.Tarnwick_threshold", 30);
        FAIL() << "the write reported success";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write the user defaults to " + path +
                                             ": the file cannot be used and could not be moved aside");
    }
    // Held in memory for this run; the file is untouched.
    EXPECT_EQ(defaults.read("com.velmora.Tarnwick_threshold"), Value(30));
    // The file still holds the same 200 KiB of seeded random bytes.
    EXPECT_EQ(contents(path), random_bytes(200 * 1024).toStdString());
    log->uninstall();
}

}  // namespace
