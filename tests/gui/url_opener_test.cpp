/*
 * Tests URLOpener while a UrlRecorder handles http and https in QDesktopServices, so no browser
 * starts and each address handed over is listed. open_url must return true only for text that
 * reaches the desktop. The forum pages are built from a base address in the main bundle's
 * Info.plist, and nothing opens without one.
 */
#include "gui/url_opener.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QUrl>

#include "tests/gui/url_recorder.h"
#include "tests/support/temporary_bundle.h"

namespace {

struct UrlCase {
    const char* text;
    bool opened;
};

void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class OpenUrlTest : public ::testing::TestWithParam<UrlCase> {
protected:
    // Made afresh for each case, so its list starts empty and its handlers go when the case ends.
    gui_test::UrlRecorder recorder;
};

// Only text that forms an absolute address reaches the desktop, exactly once.
TEST_P(OpenUrlTest, OpensValidAddressesOnly) {
    // The result must agree with what the recorder saw, e.g. "relative/path" has no scheme and
    // neither returns true nor is recorded.
    EXPECT_EQ(URLOpener::open_url(GetParam().text), GetParam().opened);
    if (GetParam().opened) {
        EXPECT_EQ(recorder.opened, (QList<QUrl>{QUrl(GetParam().text)}));
    } else {
        EXPECT_TRUE(recorder.opened.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, OpenUrlTest,
                         ::testing::Values(UrlCase{"https://example.org/forum", true},
                                           UrlCase{"http://example.org/a?b=c", true}, UrlCase{"", false},
                                           UrlCase{"not a url", false}, UrlCase{"relative/path", false},
                                           UrlCase{"https://exa mple.org", false}));

TEST(URLOpenerTest, TheForumPagesComeFromTheBundlesBaseAddress) {
    testing_support::TemporaryBundle bundle;
    bundle.write("Info.plist",
                 "<plist><dict><key>TWSupportForumURL</key><string>https://forum.example.org</string></dict></plist>");
    testing_support::ScopedMainBundle main(bundle.path());
    gui_test::UrlRecorder recorder;
    EXPECT_TRUE(URLOpener::open_ideas_and_support());
    EXPECT_TRUE(URLOpener::open_knowledge_base());
    // The knowledge base is the base address with "/knowledgebase" appended, and both open in call
    // order.
    EXPECT_EQ(recorder.opened,
              (QList<QUrl>{QUrl("https://forum.example.org"), QUrl("https://forum.example.org/knowledgebase")}));
}

TEST(URLOpenerTest, WithoutABaseAddressNothingOpens) {
    testing_support::TemporaryBundle bundle;
    testing_support::ScopedMainBundle main(bundle.path());
    gui_test::UrlRecorder recorder;
    EXPECT_FALSE(URLOpener::open_ideas_and_support());
    EXPECT_FALSE(URLOpener::open_knowledge_base());
    EXPECT_TRUE(recorder.opened.isEmpty());
}

TEST(URLOpenerTest, TheShippedBundleNamesAWebForum) {
    // No bundle is substituted here, so the address comes from the bundle the test runs with; it
    // must parse and use https.
    QUrl base(QString::fromStdString(URLOpener::support_forum_address()));
    EXPECT_TRUE(base.isValid());
    EXPECT_EQ(base.scheme(), QString("https"));
}

}  // namespace
