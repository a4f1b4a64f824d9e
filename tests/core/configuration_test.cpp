/*
 * Tests Configuration, the store for the program's ten settings: its table of keys and defaults,
 * the typed getters and setters, the generic _get and _set, and the accessors generated by name.
 * ConfigurationTest installs an in-memory defaults database for each test and records every
 * DidUpdateNotification with what was stored when it arrived. This lets tests check that each
 * write is stored under its prefixed key before it is announced. ConfigurationOnDiskTest and the
 * parametrised StoredEntryTest run the same calls against a QSettings file in a temporary folder.
 * They cover persistence across a new database object and values of the wrong kind written into
 * the file by hand.
 */
#include "core/configuration.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "platform/qt/defaults/qsettings_user_defaults.h"
#include "platform/simulated/defaults/memory_user_defaults.h"
#include "tests/support/recording_system_log.h"

using platform::MemoryUserDefaults;
using platform::NotificationCenter;
using platform::Value;

namespace {

// Every setting is stored under this prefix followed by its key, so threshold lives at the prefix
// plus threshold.
const std::string kPrefix = "com.velmora.Tarnwick_";

// A fresh, empty defaults database for each test, and the keys of every
// DidUpdateNotification posted meanwhile.
class ConfigurationTest : public ::testing::Test {
protected:
    // Members are built in declaration order. defaults_ comes before scoped_, which makes it the
    // database Configuration uses. The observation comes before the vectors its callback fills,
    // which works because the callback runs only once a setting is written, after construction.
    ConfigurationTest()
        : defaults_(std::make_shared<MemoryUserDefaults>()),
          scoped_(defaults_),
          observation_(NotificationCenter::default_center().observe(
              Configuration::DidUpdateNotification, [this](const platform::Notification& n) {
                  // The notification's object is the bare key without the prefix; any other type
                  // makes any_cast throw and fails the test.
                  posted_.push_back(std::any_cast<std::string>(n.object));
                  EXPECT_TRUE(n.user_info.empty());
                  // The value is stored before anyone hears of it.
                  stored_at_post_.push_back(defaults_->read(kPrefix + posted_.back()));
              })) {}

    std::shared_ptr<MemoryUserDefaults> defaults_;
    // Makes defaults_ the database that Configuration reads and writes during this test.
    platform::ScopedUserDefaults scoped_;
    platform::Observation observation_;
    std::vector<std::string> posted_;
    // Runs parallel to posted_: entry i is what the database held for key posted_[i] at the moment
    // of that notification.
    std::vector<Value> stored_at_post_;
};

TEST_F(ConfigurationTest, DefaultsTableHasTheTenSettingsInOrder) {
    const std::vector<std::pair<std::string, Value>> expected = {
        {"lock_on_signal", Value(true)},    {"unlock_on_signal", Value(false)}, {"lock_on_timeout", Value(false)},
        {"first_start", Value(true)},       {"threshold", Value(25)},           {"max_timeout", Value(15)},
        {"linked_device_id", Value()},      {"linked_device_name", Value()},    {"linked_device_uid", Value()},
        {"tarnwick_enabled", Value(false)},
    };
    // Order matters, since generate_methods produces its accessors in this same table order.
    ASSERT_EQ(Configuration::DEFAULTS.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(std::string(Configuration::DEFAULTS[i].key), expected[i].first);
        EXPECT_EQ(Configuration::DEFAULTS[i].value(), expected[i].second) << expected[i].first;
    }
}

TEST_F(ConfigurationTest, FirstRunAnswersTheDefaults) {
    EXPECT_TRUE(Configuration::lock_on_signal());
    EXPECT_FALSE(Configuration::unlock_on_signal());
    EXPECT_FALSE(Configuration::lock_on_timeout());
    EXPECT_TRUE(Configuration::first_start());
    EXPECT_EQ(Configuration::threshold(), 25);
    EXPECT_EQ(Configuration::max_timeout(), 15);
    EXPECT_EQ(Configuration::linked_device_id(), std::nullopt);
    EXPECT_EQ(Configuration::linked_device_name(), std::nullopt);
    EXPECT_EQ(Configuration::linked_device_uid(), std::nullopt);
    EXPECT_FALSE(Configuration::tarnwick_enabled());
    // Answering a default does not write it into the database.
    EXPECT_TRUE(defaults_->entries().empty()) << "reading wrote something";
}

TEST_F(ConfigurationTest, SettersStoreUnderTheBundleIdentifierAndGettersReadBack) {
    Configuration::set_lock_on_signal(false);
    Configuration::set_unlock_on_signal(true);
    Configuration::set_lock_on_timeout(true);
    Configuration::set_first_start(false);
    Configuration::set_threshold(40);
    Configuration::set_max_timeout(99);
    Configuration::set_linked_device_id("6F2A-UUID");
    Configuration::set_linked_device_name("Anna's phone");
    Configuration::set_linked_device_uid("uid-1");
    Configuration::set_tarnwick_enabled(true);

    EXPECT_FALSE(Configuration::lock_on_signal()) << "a stored false is a value, not an absence";
    EXPECT_TRUE(Configuration::unlock_on_signal());
    EXPECT_TRUE(Configuration::lock_on_timeout());
    EXPECT_FALSE(Configuration::first_start());
    EXPECT_EQ(Configuration::threshold(), 40);
    EXPECT_EQ(Configuration::max_timeout(), 99);
    EXPECT_EQ(Configuration::linked_device_id(), std::optional<std::string>("6F2A-UUID"));
    EXPECT_EQ(Configuration::linked_device_name(), std::optional<std::string>("Anna's phone"));
    EXPECT_EQ(Configuration::linked_device_uid(), std::optional<std::string>("uid-1"));
    EXPECT_TRUE(Configuration::tarnwick_enabled());

    // Stored as given, with its kind, under "<bundle identifier>_<key>".
    EXPECT_EQ(defaults_->read(kPrefix + "lock_on_signal"), Value(false));
    EXPECT_EQ(defaults_->read(kPrefix + "threshold"), Value(40));
    EXPECT_EQ(defaults_->read(kPrefix + "linked_device_name"), Value("Anna's phone"));
    // One entry per setting, so no setter wrote under a second key.
    EXPECT_EQ(defaults_->entries().size(), 10u);

    EXPECT_EQ(posted_, (std::vector<std::string>{"lock_on_signal", "unlock_on_signal", "lock_on_timeout", "first_start",
                                                 "threshold", "max_timeout", "linked_device_id", "linked_device_name",
                                                 "linked_device_uid", "tarnwick_enabled"}));
    // Index 4 is threshold, the fifth setter called, and 40 was already stored when its
    // notification came.
    EXPECT_EQ(stored_at_post_[4], Value(40));
}

// Writing std::nullopt deletes the entry instead of storing a none. The setting then reads as its
// default: none for linked_device_id, 25 for threshold.
TEST_F(ConfigurationTest, WritingNoneRemovesTheEntryAndRestoresTheDefault) {
    Configuration::set_linked_device_id("6F2A-UUID");
    Configuration::set_linked_device_id(std::nullopt);
    EXPECT_EQ(defaults_->entries().count(kPrefix + "linked_device_id"), 0u);
    EXPECT_EQ(Configuration::linked_device_id(), std::nullopt);

    Configuration::set_threshold(7);
    Configuration::set_threshold(std::nullopt);
    EXPECT_EQ(Configuration::threshold(), 25);
    // Four writes, two per setting, post four times. A removal is announced like any other write,
    // and at that moment the entry already reads as none.
    EXPECT_EQ(posted_.size(), 4u);
    EXPECT_TRUE(stored_at_post_.back().is_none());
}

// Writes are not filtered by comparing against the stored value.
TEST_F(ConfigurationTest, EveryWritePostsEvenWithoutAChange) {
    Configuration::set_threshold(30);
    Configuration::set_threshold(30);
    EXPECT_EQ(posted_, (std::vector<std::string>{"threshold", "threshold"}));
}

// Each getter reads the database afresh, so a value written directly shows up at once.
TEST_F(ConfigurationTest, NothingIsCached) {
    EXPECT_EQ(Configuration::threshold(), 25);
    defaults_->write(kPrefix + "threshold", 60);  // written behind Configuration's back
    EXPECT_EQ(Configuration::threshold(), 60);
}

// No range is enforced: -3 and 100000 are stored and answered as given.
TEST_F(ConfigurationTest, IntegerSettingsHoldWhateverIntegerWasWritten) {
    Configuration::set_threshold(-3);
    EXPECT_EQ(Configuration::threshold(), -3);
    Configuration::set_max_timeout(100000);
    EXPECT_EQ(Configuration::max_timeout(), 100000);
}

// _get answers the stored value or the default, and none for a key outside the table rather than
// failing. _set posts once, like the typed setter.
TEST_F(ConfigurationTest, GenericGetAndSet) {
    EXPECT_EQ(Configuration::_get("threshold"), Value(25));
    EXPECT_TRUE(Configuration::_get("linked_device_uid").is_none());
    EXPECT_TRUE(Configuration::_get("not_a_setting").is_none());
    Configuration::_set("max_timeout", 20);
    EXPECT_EQ(Configuration::max_timeout(), 20);
    EXPECT_EQ(Configuration::_get("max_timeout"), Value(20));
    EXPECT_EQ(posted_, std::vector<std::string>{"max_timeout"});
}

// A stored value of the wrong kind is left in place. The getters answer the default, and only one
// line goes to the system log although the value is read twice here.
TEST_F(ConfigurationTest, AnIntegerSettingHoldingAnotherKindReadsAsItsDefault) {
    auto log = testing_support::RecordingSystemLog::install();
    defaults_->write(kPrefix + "threshold", "high");
    EXPECT_EQ(Configuration::threshold(), 25);
    EXPECT_EQ(Configuration::_get("threshold"), Value(25));
    EXPECT_EQ(log->lines(), std::vector<std::string>{"The setting threshold holds \"high\", which is not an "
                                                     "integer; its default 25 applies"});
    // Written again through the setter, it reads as written.
    Configuration::set_threshold(30);
    EXPECT_EQ(Configuration::threshold(), 30);
    // A usable value, once written, adds no further log line.
    EXPECT_EQ(log->lines().size(), 1u);
    log->uninstall();
}

// A setting whose default is a bool gets a question mark. An integer, a none, or even the text
// true keeps the bare key.
TEST_F(ConfigurationTest, MethodNamesFollowTheKindOfTheDefault) {
    EXPECT_EQ(Configuration::_method_name("lock_on_signal", Value(true)), "lock_on_signal?");
    EXPECT_EQ(Configuration::_method_name("tarnwick_enabled", Value(false)), "tarnwick_enabled?");
    EXPECT_EQ(Configuration::_method_name("threshold", Value(25)), "threshold");
    EXPECT_EQ(Configuration::_method_name("linked_device_id", Value()), "linked_device_id");
    EXPECT_EQ(Configuration::_method_name("flag_text", Value("true")), "flag_text");
}

// Each setting gives two accessors, the setter (key plus =) and then the getter, so ten settings
// give twenty names.
TEST_F(ConfigurationTest, GeneratedAccessorsComeInTableOrderSetterFirst) {
    std::vector<std::string> names;
    for (const auto& accessor : Configuration::generate_methods()) names.push_back(accessor.name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "lock_on_signal=",    "lock_on_signal?",   "unlock_on_signal=",   "unlock_on_signal?",
                         "lock_on_timeout=",   "lock_on_timeout?",  "first_start=",        "first_start?",
                         "threshold=",         "threshold",         "max_timeout=",        "max_timeout",
                         "linked_device_id=",  "linked_device_id",  "linked_device_name=", "linked_device_name",
                         "linked_device_uid=", "linked_device_uid", "tarnwick_enabled=",   "tarnwick_enabled?"}));
    // Comparing addresses shows the same list object is answered on every call.
    EXPECT_EQ(&Configuration::generate_methods(), &Configuration::generate_methods()) << "made more than once";
}

// accessor() matches only the exact generated name and answers nullptr otherwise. A flag's getter
// is found only with its question mark, and an integer's getter never with one.
TEST_F(ConfigurationTest, GeneratedAccessorsWorkByName) {
    const auto* setter = Configuration::accessor("threshold=");
    const auto* getter = Configuration::accessor("threshold");
    ASSERT_NE(setter, nullptr);
    ASSERT_NE(getter, nullptr);
    EXPECT_TRUE(setter->setter);
    EXPECT_FALSE(getter->setter);
    EXPECT_EQ(getter->get(), Value(25));
    setter->set(Value(33));
    EXPECT_EQ(Configuration::threshold(), 33);
    EXPECT_EQ(getter->get(), Value(33));
    EXPECT_EQ(posted_, std::vector<std::string>{"threshold"});

    ASSERT_NE(Configuration::accessor("lock_on_signal?"), nullptr);
    EXPECT_EQ(Configuration::accessor("lock_on_signal?")->get(), Value(true));
    EXPECT_EQ(Configuration::accessor("lock_on_signal"), nullptr);
    EXPECT_EQ(Configuration::accessor("threshold?"), nullptr);
}

// Against the real QSettings database in a temporary folder.
class ConfigurationOnDiskTest : public ::testing::Test {
protected:
    // Stops each test at once if the temporary folder could not be created.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string file() const { return dir_.path().toStdString() + "/com.velmora.Tarnwick.conf"; }
    std::string contents() const {
        QFile f(QString::fromStdString(file()));
        // A missing file reads as empty text, so any search in it fails.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    QTemporaryDir dir_;
};

// The setter has written the file by the time it returns, and already when the notification is
// posted, as the observer's copy shows. Writing none removes the line from the file.
TEST_F(ConfigurationOnDiskTest, ASettingIsOnDiskWhenTheSetterReturns) {
    platform::ScopedUserDefaults scoped(std::make_shared<platform::QSettingsUserDefaults>(file()));
    std::vector<std::string> on_disk_at_post;
    auto observation = NotificationCenter::default_center().observe(
        Configuration::DidUpdateNotification,
        [&](const platform::Notification&) { on_disk_at_post.push_back(contents()); });
    Configuration::set_threshold(42);
    EXPECT_NE(contents().find("com.velmora.Tarnwick_threshold=42"), std::string::npos) << contents();
    ASSERT_EQ(on_disk_at_post.size(), 1u);
    EXPECT_NE(on_disk_at_post[0].find("threshold=42"), std::string::npos);
    Configuration::set_threshold(std::nullopt);
    EXPECT_EQ(contents().find("threshold"), std::string::npos) << contents();
}

// The inner scope destroys the first database object before a new one reads the same file, as a
// second run of the program would. Booleans and integers come back with their kinds, and the texts
// 1234 and true stay texts.
TEST_F(ConfigurationOnDiskTest, ARestartReadsTheSettingsBackWithTheirTypes) {
    {
        platform::ScopedUserDefaults scoped(std::make_shared<platform::QSettingsUserDefaults>(file()));
        Configuration::set_lock_on_signal(false);
        Configuration::set_threshold(61);
        Configuration::set_linked_device_name("1234");
        Configuration::set_linked_device_uid("true");
    }
    // The next run of the program: a new database object over the file.
    auto restarted = std::make_shared<platform::QSettingsUserDefaults>(file());
    platform::ScopedUserDefaults scoped(restarted);
    EXPECT_FALSE(Configuration::lock_on_signal());
    EXPECT_EQ(Configuration::threshold(), 61);
    EXPECT_EQ(Configuration::_get("threshold"), Value(61));
    EXPECT_EQ(Configuration::_get("lock_on_signal"), Value(false));
    EXPECT_EQ(Configuration::_get("linked_device_name"), Value("1234"));
    EXPECT_EQ(Configuration::_get("linked_device_uid"), Value("true"));
    // A setting never written still answers its default from the reopened file.
    EXPECT_EQ(Configuration::max_timeout(), 15);
}

// A settings file edited by hand, or by another program, read by the real
// QSettings database: each value the setting's kind cannot hold reads as the
// default, with one line in the system log naming the key, however often it
// is read; values of the right kind read as they are, without a line.
struct StoredEntryCase {
    const char* name;
    const char* entry;  // the line in the file
    Value expected;     // what the getters answer
    const char* line;   // the log line, or none
    // Left as none when the typed getter answers the same as expected, which holds for every entry
    // except the last.
    Value typed = {};   // what the typed getter answers, where it differs
};

// Makes gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const StoredEntryCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredEntryTest : public ConfigurationOnDiskTest, public ::testing::WithParamInterface<StoredEntryCase> {};

TEST_P(StoredEntryTest, ReadsAsItsKindOrAsTheDefault) {
    const StoredEntryCase& c = GetParam();
    {
        QFile f(QString::fromStdString(file()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file holds one [General] section with the prefixed entry. Closing f at the brace
        // writes it out before the database opens the file.
        f.write(QByteArray("[General]\n") + kPrefix.c_str() + c.entry + "\n");
    }
    // Installed before the database is made, so a line logged while the file is loaded is caught
    // too.
    auto log = testing_support::RecordingSystemLog::install();
    platform::ScopedUserDefaults scoped(std::make_shared<platform::QSettingsUserDefaults>(file()));
    // The key is the text before the =, so threshold=abc gives threshold.
    const std::string key = std::string(c.entry).substr(0, std::string(c.entry).find('='));
    // Three rounds of two reads each, yet the expected log holds at most one line: a bad value is
    // reported once, not once per read.
    for (int read = 0; read < 3; ++read) {
        EXPECT_EQ(Configuration::_get(key), c.expected) << read;
        // Flag getters carry a question mark, so the plain name is tried first and then the key
        // plus ?.
        const auto* getter =
            Configuration::accessor(key) ? Configuration::accessor(key) : Configuration::accessor(key + "?");
        ASSERT_NE(getter, nullptr);
        EXPECT_EQ(getter->get(), c.expected);
    }
    // The typed getters the program uses answer the same.
    const std::map<std::string, std::function<Value()>> typed{
        {"threshold", [] { return Value(Configuration::threshold()); }},
        {"max_timeout", [] { return Value(Configuration::max_timeout()); }},
        {"lock_on_signal", [] { return Value(Configuration::lock_on_signal()); }},
        {"tarnwick_enabled", [] { return Value(Configuration::tarnwick_enabled()); }},
        {"linked_device_name", [] { return Value(Configuration::linked_device_name()); }},
    };
    ASSERT_TRUE(typed.contains(key));
    // For linked_device_name=12345 the generic getter answers the integer 12345, while
    // linked_device_name() answers the text 12345. Every other case compares with expected.
    EXPECT_EQ(typed.at(key)(), c.typed.is_none() ? c.expected : c.typed);
    if (c.line) {
        EXPECT_EQ(log->lines(), std::vector<std::string>{c.line});
    } else {
        EXPECT_TRUE(log->lines().empty()) << log->all();
    }
    // The file is left as it was: nothing is lost to a reader.
    EXPECT_NE(contents().find(c.entry), std::string::npos) << contents();

    // Another unusable value is told again; once the value is usable nothing more is said.
    Configuration::_set(key, Value("still wrong"));
    Configuration::_get(key);
    Configuration::_set(key, c.expected);
    EXPECT_EQ(Configuration::_get(key), c.expected);
    const std::size_t told = log->lines().size();
    Configuration::_get(key);
    EXPECT_EQ(log->lines().size(), told);
    log->uninstall();
}

// Each instance takes its name from the parameter's name field, so failures read as the case name.
INSTANTIATE_TEST_SUITE_P(
    Entries, StoredEntryTest,
    ::testing::Values(
        StoredEntryCase{"text_for_an_integer", "threshold=abc", Value(25),
                        "The setting threshold holds \"abc\", which is not an integer; its default 25 applies"},
        StoredEntryCase{"integer_past_64_bits", "threshold=99999999999999999999999", Value(25),
                        "The setting threshold holds 1.0e+23, which is not an integer; its default 25 applies"},
        StoredEntryCase{"fraction_for_an_integer", "max_timeout=2.5", Value(15),
                        "The setting max_timeout holds 2.5, which is not an integer; its default 15 applies"},
        StoredEntryCase{"empty_for_an_integer", "max_timeout=", Value(15),
                        "The setting max_timeout holds \"\", which is not an integer; its default 15 applies"},
        StoredEntryCase{"word_for_a_flag", "lock_on_signal=maybe", Value(true),
                        "The setting lock_on_signal holds \"maybe\", which is not true or false; its default true "
                        "applies"},
        StoredEntryCase{"number_for_a_flag", "tarnwick_enabled=1", Value(false),
                        "The setting tarnwick_enabled holds 1, which is not true or false; its default false applies"},
        StoredEntryCase{"negative_integer", "threshold=-3", Value(-3), nullptr},
        StoredEntryCase{"largest_integer", "max_timeout=9223372036854775807", Value(9223372036854775807LL), nullptr},
        StoredEntryCase{"flag", "tarnwick_enabled=true", Value(true), nullptr},
        // The file cannot tell a name of digits from a number: the generic
        // getter answers what was read, the typed one its text.
        StoredEntryCase{"number_for_a_text", "linked_device_name=12345", Value(12345), nullptr, Value("12345")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
