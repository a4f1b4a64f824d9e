#include "platform/qt/defaults/qsettings_user_defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>
#include <string>

using platform::QSettingsUserDefaults;
using platform::Value;

namespace {

class QSettingsUserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string file(const char* name = "defaults.conf") const { return dir_.path().toStdString() + "/" + name; }

    static std::string contents(const std::string& path) {
        QFile f(QString::fromStdString(path));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll().toStdString();
    }

    QTemporaryDir dir_;
};

TEST_F(QSettingsUserDefaultsTest, EveryWriteIsOnDiskWhenItReturns) {
    QSettingsUserDefaults defaults(file());
    defaults.write("com.velmora.Tarnwick_threshold", 42);
    EXPECT_NE(contents(file()).find("com.velmora.Tarnwick_threshold=42"), std::string::npos) << contents(file());
    defaults.write("com.velmora.Tarnwick_lock_on_signal", false);
    EXPECT_NE(contents(file()).find("com.velmora.Tarnwick_lock_on_signal=false"), std::string::npos);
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
        EXPECT_EQ(second.read(key), value) << key << " " << value.inspect();
        EXPECT_EQ(fresh.read(key), value) << key << " " << value.inspect() << "\n" << contents(file("copy.conf"));
    }
}

TEST_F(QSettingsUserDefaultsTest, PlainEntriesWrittenByHandReadAsTheirKind) {
    QFile f(QString::fromStdString(file()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[General]\nflag=true\nnumber=25\nreal=0.5\nname=Anna\ncomma=a, b\n");
    f.close();
    QSettingsUserDefaults defaults(file());
    EXPECT_EQ(defaults.read("flag"), Value(true));
    EXPECT_EQ(defaults.read("number"), Value(25));
    EXPECT_EQ(defaults.read("real"), Value(0.5));
    EXPECT_EQ(defaults.read("name"), Value("Anna"));
    EXPECT_EQ(defaults.read("comma"), Value("a, b"));
}

TEST_F(QSettingsUserDefaultsTest, AWriteThatCannotReachTheDiskFails) {
    // A folder that cannot be made: its parent is a plain file.
    QFile blocker(QString::fromStdString(file("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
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
    QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
    std::string expected = dir_.path().toStdString() + "/com.velmora.Tarnwick.conf";
    EXPECT_EQ(QSettingsUserDefaults::default_file_path(), expected);
    {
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

}  // namespace
