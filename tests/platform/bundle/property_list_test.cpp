/*
 * Checks PropertyList::parse_dictionary on XML property lists with a dict at the root. Scalars
 * become Values of the matching kind and arrays become ValueLists, while nested dicts are skipped
 * and malformed documents throw runtime_error. read_dictionary fails with the same exception type
 * when the file is missing.
 */
#include "platform/bundle/property_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using platform::PropertyList;
using platform::Value;
using platform::ValueList;

namespace {

// Wraps entries in the XML header and the plist and dict root that parse_dictionary requires.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

TEST(PropertyListTest, ReadsEveryScalarKindWithItsType) {
    // Entities are unescaped, spaces around integer text are allowed, <string/> is the empty
    // string, and comments between entries are ignored.
    auto dict =
        PropertyList::parse_dictionary(plist("<key>name</key><string>Tarnwick &amp; co</string>\n"
                                             "<key>count</key><integer> -42 </integer>\n"
                                             "<key>ratio</key><real>0.25</real>\n"
                                             "<key>yes</key><true/>\n"
                                             "<key>no</key><false/>\n"
                                             "<key>empty</key><string/>\n"
                                             "<!-- a comment between entries -->\n"
                                             "<key>when</key><date>2015-01-02T03:04:05Z</date>\n"));
    EXPECT_EQ(dict.size(), 7u);
    EXPECT_EQ(dict["name"], Value("Tarnwick & co"));
    ASSERT_TRUE(dict["count"].is_integer());
    EXPECT_EQ(dict["count"].as_integer(), -42);
    ASSERT_TRUE(dict["ratio"].is_real());
    EXPECT_DOUBLE_EQ(dict["ratio"].as_real(), 0.25);
    EXPECT_EQ(dict["yes"], Value(true));
    EXPECT_EQ(dict["no"], Value(false));
    EXPECT_EQ(dict["empty"], Value(""));
    // A date is kept as its text.
    EXPECT_EQ(dict["when"], Value("2015-01-02T03:04:05Z"));
}

TEST(PropertyListTest, ArraysBecomeListsAndNestedDictionariesAreSkipped) {
    auto dict = PropertyList::parse_dictionary(
        plist("<key>list</key><array><string>a</string><integer>2</integer><array/></array>\n"
              "<key>nested</key><dict><key>inner</key><string>x</string></dict>\n"
              "<key>after</key><string>still read</string>\n"));
    // Array items keep their own kinds, and an empty array becomes an empty list.
    EXPECT_EQ(dict["list"], Value(ValueList{Value("a"), Value(2), Value(ValueList{})}));
    // A nested dict leaves its key with a none value, does not add its inner keys to the outer
    // dictionary, and parsing continues after it.
    EXPECT_TRUE(dict["nested"].is_none());
    EXPECT_EQ(dict.count("inner"), 0u);
    EXPECT_EQ(dict["after"], Value("still read"));
}

TEST(PropertyListTest, RejectsDocumentsThatAreNoDictionaryList) {
    // Each document fails for one reason: it is empty, it has no plist root, its root is not a
    // dict, a value has no key, a key has no value, an integer is not a number, an element is
    // unknown, or an element is left unclosed.
    const char* bad[] = {
        "",
        "<dict><key>a</key><string>b</string></dict>",
        "<plist version=\"1.0\"><array/></plist>",
        "<plist><dict><string>no key</string></dict></plist>",
        "<plist><dict><key>dangling</key></dict></plist>",
        "<plist><dict><key>n</key><integer>twelve</integer></dict></plist>",
        "<plist><dict><key>n</key><unknown/></dict></plist>",
        "<plist><dict><key>a</key><string>unclosed</dict></plist>",
    };
    for (const char* xml : bad) {
        EXPECT_THROW(PropertyList::parse_dictionary(xml), std::runtime_error) << xml;
    }
}

TEST(PropertyListTest, ReadingAMissingFileFails) {
    EXPECT_THROW(PropertyList::read_dictionary("/nonexistent/Info.plist"), std::runtime_error);
}

}  // namespace
