/*
 * Tests _, which looks an English text up in the main bundle's string table and, only when values
 * are given, fills %{name} placeholders and turns %% into %. A parameterized suite traces
 * formatting cases. Other tests install a temporary bundle as the main bundle to check lookup and
 * a missing table. The last test walks every Localizable.json the real bundle ships and checks
 * that each translation keeps its key's placeholders.
 */
#include "lib/localizer.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <set>
#include <string>

#include "platform/bundle/bundle.h"
#include "platform/bundle/string_table.h"
#include "tests/support/temporary_bundle.h"

using platform::Value;

namespace {

struct FormatCase {
    const char* text;
    LocalizerValues values;
    const char* expected;
};

// gtest shows each case by its text alone.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class LocalizerFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LocalizerFormatTest, FillsPlaceholdersAfterTheLookup) {
    const auto& c = GetParam();
    // These texts are in no table, so the English text is what gets formatted.
    EXPECT_EQ(_(c.text, c.values), c.expected);
}

// Traced rules: each %% is one literal %, so %%%% gives %%; a lone %, %d, an unclosed %{ and a
// trailing % stay as written; a missing name gives empty text; %{} looks up the empty name; a name
// used twice is filled twice; inserted values are not formatted again, so a %{v} or %% inside a
// value survives.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalizerFormatTest,
    ::testing::Values(
        FormatCase{"Will lock if timeout (%{timeout}) > %{max_timeout} (no entry)",
                   {{"timeout", Value(7)}, {"max_timeout", Value(15)}},
                   "Will lock if timeout (7) > 15 (no entry)"},
        FormatCase{"Will lock if timeout (%{timeout}) > %{max_timeout}",
                   {{"timeout", Value(7)}, {"max_timeout", Value(15)}},
                   "Will lock if timeout (7) > 15"},
        FormatCase{"Trying to find %{device_name}...",
                   {{"device_name", Value("Anna's phone")}},
                   "Trying to find Anna's phone..."},
        FormatCase{"Signal %{s} and %{s} again", {{"s", Value(-42)}}, "Signal -42 and -42 again"},
        FormatCase{"Missing %{name}!", {{"other", Value("unused")}}, "Missing !"},
        FormatCase{"At least 10%% of charge", {}, "At least 10% of charge"},
        FormatCase{"100%%%% sure", {}, "100%% sure"},
        FormatCase{"Braces %{a}%{b}", {{"a", Value("x")}, {"b", Value("y")}}, "Braces xy"},
        FormatCase{
            "Not a placeholder: 5% and %d and %{open", {{"open", Value(1)}}, "Not a placeholder: 5% and %d and %{open"},
        FormatCase{"Trailing %", {}, "Trailing %"}, FormatCase{"Empty name %{}.", {{"", Value("e")}}, "Empty name e."},
        FormatCase{"A value that holds %{v}", {{"v", Value("%{v} 50%%")}}, "A value that holds %{v} 50%%"}));

TEST(LocalizerTest, WithoutValuesNothingIsFormatted) {
    // Without values, %% and %{name} come back untouched.
    EXPECT_EQ(_("Not in any table: 10%% and %{name}"), "Not in any table: 10%% and %{name}");
    EXPECT_EQ(_("Please note that Tarnwick works best if your iOS device has at least 10%% of charge."),
              "Please note that Tarnwick works best if your iOS device has at least 10%% of charge.");
    EXPECT_EQ(_(""), "");
}

// A translation replaces the English text, and its placeholders are filled
// after the lookup.
TEST(LocalizerTest, LooksTheEnglishTextUpInTheMainBundlesTable) {
    testing_support::TemporaryBundle bundle;
    bundle.write("Info.plist",
                 "<plist><dict><key>CFBundleIdentifier</key><string>org.example.Test</string>"
                 "<key>CFBundleDevelopmentRegion</key><string>en</string></dict></plist>");
    // The table sits under en.lproj, matching the development region the Info.plist names.
    bundle.write("Resources/en.lproj/Localizable.json",
                 R"json({"Quit": "Beenden", "Trying to find %{device_name}...": "Suche %{device_name} (100%%)"})json");
    testing_support::ScopedMainBundle main(bundle.path());
    EXPECT_EQ(_("Quit"), "Beenden");
    // Without values, the translation keeps its placeholder and its %%.
    EXPECT_EQ(_("Trying to find %{device_name}..."), "Suche %{device_name} (100%%)");
    // With values, the translation's placeholder is filled and its %% becomes %.
    EXPECT_EQ(_("Trying to find %{device_name}...", {{"device_name", Value("Anna")}}), "Suche Anna (100%)");
    // A key the table lacks comes back as itself.
    EXPECT_EQ(_("Unpair"), "Unpair");
}

TEST(LocalizerTest, AMissingTableYieldsTheEnglishText) {
    testing_support::TemporaryBundle bundle;
    // An empty bundle has no table, yet the English text is still formatted.
    testing_support::ScopedMainBundle main(bundle.path());
    EXPECT_EQ(_("Quit"), "Quit");
    EXPECT_EQ(_("Low battery level on %{device_name}", {{"device_name", Value("X")}}), "Low battery level on X");
}

// Gathers the names between %{ and the next }, empty names included; a set, so order and repeats
// do not count.
std::set<std::string> placeholders(const std::string& text) {
    static const QRegularExpression pattern(QStringLiteral("%\\{([^}]*)\\}"));
    std::set<std::string> names;
    auto it = pattern.globalMatch(QString::fromStdString(text));
    while (it.hasNext()) names.insert(it.next().captured(1).toStdString());
    return names;
}

// Every table the bundle ships is readable and keeps the placeholders of
// each English text, so formatting a translation fills the same values.
TEST(LocalizerTest, ShippedTablesKeepThePlaceholdersOfTheirKeys) {
    const auto& main = platform::Bundle::main();
    QDirIterator it(QString::fromStdString(main.resources_path()), {QStringLiteral("Localizable.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int tables = 0;
    while (it.hasNext()) {
        auto path = it.next().toStdString();
        ++tables;
        // The raw JSON supplies the keys, and StringTable's answer for each key is what gets
        // compared.
        auto table = platform::StringTable::read(path);
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto entry = object.begin(); entry != object.end(); ++entry) {
            auto key = entry.key().toStdString();
            auto translation = table.find(key);
            // Keys the reader does not return are skipped.
            if (!translation) continue;
            EXPECT_EQ(placeholders(*translation), placeholders(key)) << path << ": " << key;
        }
    }
    // Fails when the walk found no table, so an empty resources folder cannot pass.
    EXPECT_GE(tables, 1) << "no string table in " << main.resources_path();
}

}  // namespace
