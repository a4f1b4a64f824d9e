/*
 * Checks Bundle against the bundle the build produces and against throwaway bundles written with
 * TemporaryBundle. The checks cover Info.plist values, resource lookup, finding a bundle from an
 * executable path, and localized strings taken from JSON string tables. Bundle::main is
 * process-wide state, and the tests that change it use ScopedMainBundle so the previous main
 * bundle is restored when they finish. In the cases shown, broken or missing files do not throw:
 * they read as empty or fall back to the key, printing a message on stderr where checked.
 */
#include "platform/bundle/bundle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <optional>
#include <string>

#include "platform/bundle/string_table.h"
#include "tests/support/temporary_bundle.h"

using platform::Bundle;
using platform::Value;
using testing_support::ScopedMainBundle;
using testing_support::TemporaryBundle;

namespace {

// A minimal Info.plist, so bundles written with it have a known identifier and an executable named
// Test.
const char* kInfoPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
    "<key>CFBundleIdentifier</key><string>org.example.Test</string>\n"
    "<key>CFBundleExecutable</key><string>Test</string>\n"
    "<key>CFBundleDevelopmentRegion</key><string>en</string>\n"
    "</dict></plist>\n";

// The application bundle as the build lays it out.
TEST(BundleTest, MainBundleIsTheBuiltApplicationBundle) {
    const Bundle& main = Bundle::main();
    // The built bundle's folder is the application name with the .app extension.
    EXPECT_EQ(QFileInfo(QString::fromStdString(main.path())).fileName().toStdString(), "Tarnwick.app");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(main.path() + "/Contents/MacOS")).isDir());
    EXPECT_EQ(main.bundle_identifier(), std::optional<std::string>("com.velmora.Tarnwick"));
    EXPECT_EQ(main.info_value("CFBundleName"), Value("Tarnwick"));
    EXPECT_EQ(main.info_value("CFBundleExecutable"), Value("Tarnwick"));
    EXPECT_EQ(main.executable_path(), std::optional<std::string>(main.path() + "/Contents/MacOS/Tarnwick"));
    // The version is filled in by the build, not left as a template.
    ASSERT_TRUE(main.info_value("CFBundleShortVersionString").is_text());
    EXPECT_EQ(main.info_value("CFBundleShortVersionString").as_text().find('@'), std::string::npos);
    // A missing key reads as a none Value, not as an error.
    EXPECT_TRUE(main.info_value("NoSuchKey").is_none());
}

TEST(BundleTest, BuiltBundleShipsAnEnglishStringTable) {
    const Bundle& main = Bundle::main();
    // resource_path also looks in the en.lproj folder, as the returned path shows.
    auto path = main.resource_path("Localizable", "json");
    ASSERT_TRUE(path.has_value());
    EXPECT_NE(path->find("/Contents/Resources/en.lproj/Localizable.json"), std::string::npos);
    auto table = platform::StringTable::read(*path);
    EXPECT_GT(table.size(), 0u);
    // The English table maps this key to itself.
    EXPECT_EQ(table.find("Trying to find %{device_name}..."),
              std::optional<std::string>("Trying to find %{device_name}..."));
}

TEST(BundleTest, ResourcesAreFoundByNameOrNone) {
    TemporaryBundle bundle;
    bundle.write("Info.plist", kInfoPlist);
    bundle.write("Resources/tarnwick.png", "image");
    bundle.write("Resources/calibration.rtfd/TXT.rtf", "guide");
    bundle.write("Resources/en.lproj/help.txt", "localized");
    Bundle b(bundle.path());
    // A file or a folder (such as an .rtfd package) at the top of Resources is found by name and
    // extension.
    EXPECT_EQ(b.resource_path("tarnwick", "png"), b.resources_path() + "/tarnwick.png");
    EXPECT_EQ(b.resource_path("calibration", "rtfd"), b.resources_path() + "/calibration.rtfd");
    // When the top level has no match, the lookup falls back to the localization folder.
    EXPECT_EQ(b.resource_path("help", "txt"), b.resources_path() + "/en.lproj/help.txt");
    // An empty extension means the name already includes it.
    EXPECT_EQ(b.resource_path("tarnwick.png", ""), b.resources_path() + "/tarnwick.png");
    EXPECT_EQ(b.resource_path("tarnwick", "gif"), std::nullopt);
    EXPECT_EQ(b.resource_path("missing", "png"), std::nullopt);
    // An empty name finds nothing, rather than returning the Resources folder itself.
    EXPECT_EQ(b.resource_path("", ""), std::nullopt);
}

TEST(BundleTest, FolderWithoutInfoPlistIsABareBundle) {
    TemporaryBundle bundle;
    Bundle b(bundle.path());
    // A bundle without Info.plist still answers every lookup, with empty or missing results and
    // the key as its own translation.
    EXPECT_TRUE(b.info_dictionary().empty());
    EXPECT_EQ(b.bundle_identifier(), std::nullopt);
    EXPECT_EQ(b.executable_path(), std::nullopt);
    EXPECT_EQ(b.localized_string("Quit"), "Quit");
}

TEST(BundleTest, UnreadableInfoPlistReadsAsEmpty) {
    TemporaryBundle bundle;
    bundle.write("Info.plist", "<plist><dict><key>CFBundleIdentifier</key>");
    // stderr is captured around the constructor because that is when Info.plist is read and the
    // parse error is printed.
    testing::internal::CaptureStderr();
    Bundle b(bundle.path());
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.bundle_identifier(), std::nullopt);
    EXPECT_NE(err.find("Malformed property list"), std::string::npos) << err;
}

TEST(BundleTest, FindsTheBundleThatHoldsAnExecutable) {
    TemporaryBundle bundle;
    bundle.write("Info.plist", kInfoPlist);
    // The bundle is found from an executable in Contents/MacOS, and the result is compared with
    // the cleaned path.
    EXPECT_EQ(Bundle::bundle_path_containing(bundle.path() + "/Contents/MacOS/Test"),
              std::optional<std::string>(QDir::cleanPath(QString::fromStdString(bundle.path())).toStdString()));
    // A file outside Contents/MacOS, or outside any bundle, gives nullopt.
    EXPECT_EQ(Bundle::bundle_path_containing(bundle.path() + "/Contents/Test"), std::nullopt);
    EXPECT_EQ(Bundle::bundle_path_containing("/usr/bin/env"), std::nullopt);

    TemporaryBundle without_plist;
    // A folder laid out like a bundle but without Info.plist is not accepted.
    EXPECT_EQ(Bundle::bundle_path_containing(without_plist.path() + "/Contents/MacOS/Test"), std::nullopt);
}

TEST(BundleTest, StringTableOfThePreferredLocalization) {
    TemporaryBundle bundle;
    bundle.write("Info.plist", kInfoPlist);
    bundle.write(
        "Resources/en.lproj/Localizable.json",
        R"({"Quit": "Leave", "Untranslated": "", "Trying to find %{device_name}...": "Looking for %{device_name}"})");
    bundle.write("Resources/en.lproj/Other.json", R"({"Quit": "Other table"})");
    Bundle b(bundle.path());
    EXPECT_EQ(b.preferred_localizations().back(), "en");
    EXPECT_EQ(b.localized_string("Quit"), "Leave");
    // The second argument names the table file without .json, and a table that does not exist
    // gives back the key.
    EXPECT_EQ(b.localized_string("Quit", "Other"), "Other table");
    EXPECT_EQ(b.localized_string("Quit", "Missing"), "Quit");
    EXPECT_EQ(b.localized_string("Not in the table"), "Not in the table");
    // An empty translation counts as missing, so the key is returned.
    EXPECT_EQ(b.localized_string("Untranslated"), "Untranslated");
    EXPECT_EQ(b.localized_string("Trying to find %{device_name}..."), "Looking for %{device_name}");
}

TEST(BundleTest, BrokenStringTableIsReportedOnceAndYieldsTheKeys) {
    TemporaryBundle bundle;
    bundle.write("Info.plist", kInfoPlist);
    bundle.write("Resources/en.lproj/Localizable.json", R"({"Quit": 3})");
    Bundle b(bundle.path());
    // Capture starts after construction, so the message seen here comes from the first lookup,
    // which is when the table is read.
    testing::internal::CaptureStderr();
    EXPECT_EQ(b.localized_string("Quit"), "Quit");
    EXPECT_EQ(b.localized_string("Quit"), "Quit");
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("is not a text"), std::string::npos) << err;
    // find and rfind agree only if the message occurs once, so the second lookup must reuse the
    // failed read without reporting again.
    EXPECT_EQ(err.find("is not a text"), err.rfind("is not a text")) << "reported twice: " << err;
}

TEST(BundleTest, SetMainReplacesTheMainBundleAndOldReferencesStayValid) {
    TemporaryBundle bundle;
    bundle.write("Info.plist", kInfoPlist);
    const Bundle& before = Bundle::main();
    auto before_id = before.bundle_identifier();
    {
        // Makes the temporary bundle the main bundle for this block and restores the previous one
        // on exit.
        ScopedMainBundle scoped(bundle.path());
        EXPECT_EQ(Bundle::main().bundle_identifier(), std::optional<std::string>("org.example.Test"));
        // A reference to the previous main bundle keeps working while it is replaced.
        EXPECT_EQ(before.bundle_identifier(), before_id);
    }
    EXPECT_EQ(Bundle::main().bundle_identifier(), before_id);
}

// Without a path given, the environment names the bundle, else the
// executable's place: a test program is no bundle, so its folder is used.
TEST(BundleTest, FindsTheMainBundleFromTheEnvironmentOrTheExecutable) {
    TemporaryBundle bundle;
    bundle.write("Info.plist", kInfoPlist);
    // Restores the current main bundle at the end, whatever set_main does below.
    testing_support::ScopedMainBundle restore(Bundle::main().path());
    // had and previous let the variable be put back if it was set; if it was not set, it is left
    // unset.
    bool had = qEnvironmentVariableIsSet("TARNWICK_BUNDLE");
    QByteArray previous = qgetenv("TARNWICK_BUNDLE");

    qputenv("TARNWICK_BUNDLE", QByteArray::fromStdString(bundle.path()));
    // nullopt drops the current main bundle, so main() looks it up again, here from the variable
    // just set.
    Bundle::set_main(std::nullopt);
    EXPECT_EQ(Bundle::main().bundle_identifier(), std::optional<std::string>("org.example.Test"));

    qunsetenv("TARNWICK_BUNDLE");
    Bundle::set_main(std::nullopt);
    // With the variable unset, main falls back to the test program's own folder, which has no
    // identifier.
    EXPECT_EQ(Bundle::main().path(), QCoreApplication::applicationDirPath().toStdString());
    EXPECT_EQ(Bundle::main().bundle_identifier(), std::nullopt);

    if (had) qputenv("TARNWICK_BUNDLE", previous);
}

}  // namespace
