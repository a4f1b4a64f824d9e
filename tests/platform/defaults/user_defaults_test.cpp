/*
 * Runs one contract against every UserDefaults backend, the in-memory one and the QSettings file
 * one. A parameterized fixture builds a fresh backend for each test in its own temporary folder.
 * The contract is this: an absent key reads as none, and a value keeps its kind through a write
 * and a read. Writing none removes the entry, an overwrite may change the kind, and a kind the
 * backend cannot store is refused with invalid_argument and nothing is written. Two further tests
 * cover the memory backend's write counter and the swap of the shared database by
 * ScopedUserDefaults.
 */
#include "platform/defaults/user_defaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/qt/defaults/qsettings_user_defaults.h"
#include "platform/simulated/defaults/memory_user_defaults.h"

using platform::MemoryUserDefaults;
using platform::QSettingsUserDefaults;
using platform::UserDefaults;
using platform::Value;
using platform::ValueList;
using namespace platform::literals;

namespace {

// What every backend must do, run against each of them.
struct Backend {
    const char* name;
    // Receives the fixture's temporary folder so a file backend can place its file there; the
    // memory backend ignores it.
    std::function<std::unique_ptr<UserDefaults>(const QTemporaryDir&)> make;
};

// gtest calls this to name the parameter in failure output.
void PrintTo(const Backend& backend, std::ostream* out) {
    *out << backend.name;
}

class UserDefaultsContract : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // dir_ is declared before defaults_, so it is destroyed after the backend and outlives any
        // file the backend uses.
        defaults_ = GetParam().make(dir_);
    }
    QTemporaryDir dir_;
    std::unique_ptr<UserDefaults> defaults_;
};

TEST_P(UserDefaultsContract, AbsentKeyReadsAsNone) {
    EXPECT_TRUE(defaults_->read("never_written").is_none());
}

TEST_P(UserDefaultsContract, ValuesKeepTheirKinds) {
    // "true" and "25" must come back as text, not as a bool or an int, and 1LL << 40 checks a
    // value wider than 32 bits.
    const Value values[] = {Value(true), Value(false),  Value(0),  Value(25),     Value(-7),  Value(1LL << 40),
                            Value(0.5),  Value("text"), Value(""), Value("true"), Value("25")};
    int i = 0;
    for (const auto& value : values) {
        // Each value gets its own key, key0 through key10, so one wrong kind cannot hide another.
        std::string key = "key" + std::to_string(i++);
        defaults_->write(key, value);
        EXPECT_EQ(defaults_->read(key), value) << key << " " << value.inspect();
    }
}

TEST_P(UserDefaultsContract, StoredFalseIsAValueAndNoneRemovesTheEntry) {
    defaults_->write("flag", false);
    EXPECT_EQ(defaults_->read("flag"), Value(false));
    defaults_->write("flag", Value());
    EXPECT_TRUE(defaults_->read("flag").is_none());
    defaults_->write("flag", Value());  // removing an absent entry is fine
    EXPECT_TRUE(defaults_->read("flag").is_none());
}

TEST_P(UserDefaultsContract, OverwriteReplacesTheKind) {
    defaults_->write("k", 3);
    defaults_->write("k", "three");
    EXPECT_EQ(defaults_->read("k"), Value("three"));
}

TEST_P(UserDefaultsContract, RefusesKindsItCannotStore) {
    EXPECT_THROW(defaults_->write("k", "on"_sym), std::invalid_argument);
    EXPECT_THROW(defaults_->write("k", ValueList{Value(1)}), std::invalid_argument);
    // Neither of the refused writes may leave an entry behind.
    EXPECT_TRUE(defaults_->read("k").is_none());
}

INSTANTIATE_TEST_SUITE_P(
    Backends, UserDefaultsContract,
    ::testing::Values(Backend{"memory", [](const QTemporaryDir&) { return std::make_unique<MemoryUserDefaults>(); }},
                      Backend{"qsettings",
                              [](const QTemporaryDir& dir) {
                                  return std::make_unique<QSettingsUserDefaults>(dir.path().toStdString() +
                                                                                 "/defaults.conf");
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryUserDefaultsTest, CountsWrites) {
    MemoryUserDefaults defaults;
    defaults.write("a", 1);
    defaults.write("a", Value());
    // A removal counts as a write, so one write and one removal make 2.
    EXPECT_EQ(defaults.write_count(), 2u);
    EXPECT_TRUE(defaults.entries().empty());
}

TEST(UserDefaultsTest, InstallReplacesTheSharedDatabase) {
    auto mine = std::make_shared<MemoryUserDefaults>();
    {
        platform::ScopedUserDefaults scoped(mine);
        EXPECT_EQ(&UserDefaults::shared(), mine.get());
        UserDefaults::shared().write("x", 1);
    }
    // Once the scope ends, shared() no longer returns mine, but the data written through it stays
    // in mine.
    EXPECT_NE(&UserDefaults::shared(), mine.get());
    EXPECT_EQ(mine->read("x"), Value(1));
}

}  // namespace
