#include "components/updater/software_updater.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/updater/update_dialog.h"
#include "platform/runtime/clock.h"
#include "platform/simulated/runtime/virtual_clock.h"
#include "tests/components/updater/loopback_http_server.h"
#include "tests/support/event_wait.h"
#include "tests/support/temporary_bundle.h"

namespace {

// One release in the feed: its version text and its link.
struct Item {
    const char* version;
    const char* link;
};

// Builds an RSS 2.0 document with one item per entry, each carrying its version in the namespaced
// tw:version element. An empty list gives a channel with no item at all.
QByteArray feed_of(const std::vector<Item>& items) {
    QByteArray xml =
        "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:tw=\"https://velmora.com/tarnwick\">"
        "<channel><title>Tarnwick releases</title>";
    for (const auto& item : items) {
        xml += "<item><title>Tarnwick</title><tw:version>" + QByteArray(item.version) + "</tw:version><link>" +
               QByteArray(item.link) + "</link></item>";
    }
    return xml + "</channel></rss>";
}

// Without a feed address the TWReleaseFeedURL key is left out entirely, not written empty; the
// test without a feed depends on this.
std::string info_plist(const std::string& version, const std::string& feed) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
           "<key>CFBundleName</key><string>Tarnwick</string>"
           "<key>CFBundleShortVersionString</key><string>" +
           version + "</string>" + (feed.empty() ? "" : "<key>TWReleaseFeedURL</key><string>" + feed + "</string>") +
           "</dict></plist>";
}

// Receives the pages the dialog asks the desktop to open.
class PageOpener : public QObject {
    Q_OBJECT
public:
    // Pages in the order the dialog asked for them.
    std::vector<QUrl> opened;
public slots:
    // A slot because setUrlHandler is given it by name and calls it through the meta-object
    // system.
    void open(const QUrl& url) { opened.push_back(url); }
};

class SoftwareUpdaterTest : public ::testing::Test {
protected:
    // Without this, a system proxy could take the loopback requests, and the server would not see
    // them as the tests expect.
    SoftwareUpdaterTest() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    // Runs one user-started check with this copy's version and feed address,
    // and waits for its dialog.
    components::UpdateDialog* check(const std::string& version, const std::string& feed) {
        // The bundle is rewritten and installed as main before each check, so the check sees this
        // version and feed.
        bundle_.write("Info.plist", info_plist(version, feed));
        main_bundle_ = std::make_unique<testing_support::ScopedMainBundle>(bundle_.path());
        // The spy is made before the call because checkFinished may be emitted inside
        // checkForUpdates, as it is with no feed address; in that case the wait is skipped.
        QSignalSpy finished(&updater_, &components::SoftwareUpdater::checkFinished);
        updater_.checkForUpdates();
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(30000));
        }
        // Each check must finish exactly once.
        EXPECT_EQ(finished.size(), 1);
        return updater_.dialog();
    }

    // Button texts in the order the dialog lists them.
    static std::vector<std::string> titles(const components::UpdateDialog* dialog) {
        std::vector<std::string> result;
        for (auto* button : dialog->buttons()) result.push_back(button->text().toStdString());
        return result;
    }

    testing_support::TemporaryBundle bundle_;
    std::unique_ptr<testing_support::ScopedMainBundle> main_bundle_;
    // Declared after the bundle members, so it is destroyed before the main bundle it reads is
    // reset.
    components::SoftwareUpdater updater_;
};

// One feed case: the status and reason form the status line, and the body is sent with a matching
// Content-Length.
struct FeedCase {
    const char* name;
    int status;
    const char* reason;
    QByteArray body;
    const char* version;  // this copy's
    const char* message;
    const char* informative;  // the whole text, or its start when it ends in "..."
    std::vector<std::string> buttons;
};

void PrintTo(const FeedCase& c, std::ostream* os) {
    *os << c.name;
}

class FeedAnswerTest : public SoftwareUpdaterTest, public ::testing::WithParamInterface<FeedCase> {};

// Serves one fixed response and checks the dialog's title, message, text and buttons. It also
// checks that the check made exactly one GET for the path in the feed address.
TEST_P(FeedAnswerTest, ShowsWhatTheFeedSays) {
    const FeedCase& c = GetParam();
    testing_support::LoopbackHttpServer server(c.status, c.reason, c.body);
    ASSERT_TRUE(server.listening());
    auto* dialog = check(c.version, server.url("/releases.rss").toString().toStdString());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Software Update");
    EXPECT_EQ(dialog->message().toStdString(), c.message);
    const std::string informative = c.informative;
    // For example, "The release feed could not be read: ..." requires the text to start with
    // everything before the dots and to be longer than that. Some reason must follow, but its
    // wording is not fixed.
    if (informative.ends_with("...")) {
        EXPECT_TRUE(dialog->informative_text().toStdString().starts_with(informative.substr(0, informative.size() - 3)))
            << dialog->informative_text().toStdString();
        EXPECT_GT(dialog->informative_text().size(), static_cast<qsizetype>(informative.size() - 3));
    } else {
        EXPECT_EQ(dialog->informative_text().toStdString(), informative);
    }
    EXPECT_EQ(titles(dialog), c.buttons);
    EXPECT_EQ(server.requests(), 1);
    EXPECT_TRUE(server.request().startsWith("GET /releases.rss HTTP/1.1\r\n"));
    dialog->close();
}

const std::vector<std::string> kAvailable{"Download", "Not Now"};
const std::vector<std::string> kOK{"OK"};

// Version order: for a copy at 1.9, "1.10" beats "1.2" and "0.9", so parts compare as numbers and
// not as text. A copy newer than the feed is up to date and the message names its own version.
// "2.0b1" counts as older than "2.0". An item with an empty version counts as no release.
INSTANTIATE_TEST_SUITE_P(
    Feeds, FeedAnswerTest,
    ::testing::Values(
        FeedCase{"newer", 200, "OK",
                 feed_of({{"0.9", "https://velmora.com/t/0.9"},
                          {"1.10", "https://velmora.com/t/1.10"},
                          {"1.2", "https://velmora.com/t/1.2"}}),
                 "1.9", "Tarnwick 1.10 is available.", "You have version 1.9.", kAvailable},
        FeedCase{"same", 200, "OK", feed_of({{"1.2", "https://velmora.com/t/1.2"}}), "1.2", "You're up to date.",
                 "Tarnwick 1.2 is the newest version available.", kOK},
        FeedCase{"older", 200, "OK", feed_of({{"1.2", "https://velmora.com/t/1.2"}}), "2.0", "You're up to date.",
                 "Tarnwick 2.0 is the newest version available.", kOK},
        FeedCase{"prerelease_is_older", 200, "OK", feed_of({{"2.0b1", "https://velmora.com/t/2.0b1"}}), "2.0",
                 "You're up to date.", "Tarnwick 2.0 is the newest version available.", kOK},
        // An item whose link is no web page cannot be offered, however new it is.
        FeedCase{"newest_without_web_link", 200, "OK",
                 feed_of({{"9.0", "file:///etc/passwd"}, {"1.5", "https://velmora.com/t/1.5"}}), "1.0",
                 "Tarnwick 1.5 is available.", "You have version 1.0.", kAvailable},
        FeedCase{"malformed", 200, "OK", QByteArray("<rss version=\"2.0\"><channel><item><tw:version>"), "1.0",
                 "Tarnwick can't check for updates.", "The release feed could not be read: ...", kOK},
        FeedCase{"not_rss", 200, "OK", QByteArray("<html><body>Moved</body></html>"), "1.0",
                 "Tarnwick can't check for updates.", "The release feed could not be read: it is not an RSS feed", kOK},
        FeedCase{"no_release", 200, "OK", feed_of({{"", "https://velmora.com/t/"}}), "1.0",
                 "Tarnwick can't check for updates.", "The release feed could not be read: it lists no release", kOK},
        FeedCase{"not_found", 404, "Not Found", QByteArray("gone"), "1.0", "Tarnwick can't check for updates.",
                 "The release feed could not be fetched: The server answered 404 Not Found.", kOK},
        FeedCase{"server_error", 500, "Internal Server Error", QByteArray(), "1.0", "Tarnwick can't check for updates.",
                 "The release feed could not be fetched: The server answered 500 Internal Server Error.", kOK}),
    [](const auto& info) { return std::string(info.param.name); });

// The server is destroyed when the block ends, so the port was just in use and now refuses
// connections; the dialog carries the network's own error text.
TEST_F(SoftwareUpdaterTest, UnreachableFeedSaysItCouldNotBeFetched) {
    QUrl closed;
    {
        testing_support::LoopbackHttpServer server(200, "OK", feed_of({}));
        closed = server.url("/releases.rss");
    }  // nothing listens on that port any more
    auto* dialog = check("1.0", closed.toString().toStdString());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->message().toStdString(), "Tarnwick can't check for updates.");
    EXPECT_EQ(dialog->informative_text().toStdString(), "The release feed could not be fetched: Connection refused");
    dialog->close();
}

// No server is needed: with no feed key in Info.plist, the check ends at once.
TEST_F(SoftwareUpdaterTest, WithoutAFeedAddressTheDialogSaysSo) {
    auto* dialog = check("1.0", "");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->informative_text().toStdString(), "This copy of Tarnwick names no release feed to check.");
    dialog->close();
}

// The https handler sends the page to opener instead of a browser, and the link's query must
// survive unchanged. QPointer is used because the dialog may be deleted when it closes, so the
// last check accepts a dialog that is either gone or hidden.
TEST_F(SoftwareUpdaterTest, DownloadOpensTheReleasePageAndClosesTheDialog) {
    testing_support::LoopbackHttpServer server(200, "OK", feed_of({{"3.1", "https://velmora.com/t/3.1?from=app"}}));
    PageOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opener, "open");
    QPointer<components::UpdateDialog> dialog = check("3.0", server.url("/releases.rss").toString().toStdString());
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->buttons().size(), 2);
    // Download must be the default button.
    EXPECT_TRUE(dialog->buttons()[0]->isDefault());
    QTest::mouseClick(dialog->buttons()[0], Qt::LeftButton);
    // Unset before opener goes out of scope, so no handler is left pointing at it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(opener.opened, std::vector<QUrl>{QUrl("https://velmora.com/t/3.1?from=app")});
    EXPECT_TRUE(!dialog || !dialog->isVisible());
}

// Two calls in a row must produce one fetch and one checkFinished; the second call joins the
// running check.
TEST_F(SoftwareUpdaterTest, ARequestWhileACheckRunsJoinsIt) {
    testing_support::LoopbackHttpServer server(200, "OK", feed_of({{"1.0", "https://velmora.com/t/1.0"}}));
    bundle_.write("Info.plist", info_plist("1.0", server.url("/releases.rss").toString().toStdString()));
    testing_support::ScopedMainBundle main(bundle_.path());
    QSignalSpy finished(&updater_, &components::SoftwareUpdater::checkFinished);
    updater_.checkForUpdates();
    updater_.checkForUpdates();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(server.requests(), 1);
    updater_.dialog()->close();
}

// Servers that do what no release server should. Each check still ends in
// its dialog, which names what went wrong.
using testing_support::LoopbackHttpServer;

// A raw response, sent byte for byte, and what the server does afterwards.
struct HostileServerCase {
    const char* name;
    QByteArray response;
    LoopbackHttpServer::After after;
    const char* informative;
    int requests;  // the requests the check makes
};

void PrintTo(const HostileServerCase& c, std::ostream* os) {
    *os << c.name;
}

// 2 MiB, which the expected text says is larger than a release feed can be.
const QByteArray kTwoMegabytes(2 * 1024 * 1024, 'x');

class HostileServerTest : public SoftwareUpdaterTest, public ::testing::WithParamInterface<HostileServerCase> {};

// Every hostile server still ends in an error dialog with only an OK button.
TEST_P(HostileServerTest, EndsInADialogThatSaysWhy) {
    const HostileServerCase& c = GetParam();
    LoopbackHttpServer server(c.response, c.after);
    ASSERT_TRUE(server.listening());
    auto* dialog = check("1.0", server.url("/releases.rss").toString().toStdString());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->message().toStdString(), "Tarnwick can't check for updates.");
    const std::string informative = c.informative;
    if (informative.ends_with("...")) {
        EXPECT_TRUE(dialog->informative_text().toStdString().starts_with(informative.substr(0, informative.size() - 3)))
            << dialog->informative_text().toStdString();
    } else {
        EXPECT_EQ(dialog->informative_text().toStdString(), informative);
    }
    EXPECT_EQ(titles(dialog), kOK);
    // Each request on a connection of its own. Under load Qt was seen to make
    // one request more than the redirects it allows (7 for 5); the bound is
    // what matters: Qt's own default follows 50.
    EXPECT_GE(server.requests(), c.requests);
    EXPECT_LE(server.requests(), c.requests + 2);
    // The check must be over, so a new one could start.
    EXPECT_FALSE(updater_.checking());
    dialog->close();
}

// The first case announces its length up front; the second reveals its size only as the body
// arrives. Each 302 points back to the same path, so the requests counted are the first one plus
// one per followed redirect, kMaximumRedirects + 1, while the text names 5.
INSTANTIATE_TEST_SUITE_P(
    Servers, HostileServerTest,
    ::testing::Values(
        HostileServerCase{"announced_larger_than_a_feed",
                          "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kTwoMegabytes.size()) +
                              "\r\n\r\n" + kTwoMegabytes,
                          LoopbackHttpServer::After::close,
                          "The release feed could not be read: it is larger than a release feed can be", 1},
        // No length given: the body only turns out too large as it comes.
        HostileServerCase{"larger_than_a_feed_without_a_length",
                          "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kTwoMegabytes,
                          LoopbackHttpServer::After::close,
                          "The release feed could not be read: it is larger than a release feed can be", 1},
        HostileServerCase{"redirect_loop",
                          "HTTP/1.1 302 Found\r\nLocation: /releases.rss\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n",
                          LoopbackHttpServer::After::close,
                          "The release feed could not be fetched: the server redirected the request more than 5 "
                          "times",
                          components::SoftwareUpdater::kMaximumRedirects + 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that sends the headers and a byte, then as good as nothing: the
// network's own timeout would start again with every byte. The check ends
// when the project's clock reaches its deadline, and not before.
class StallingServerTest : public SoftwareUpdaterTest {
protected:
    // clock_ is declared before scoped_clock_, so it exists when the scope installs it. For the
    // fixture's lifetime the updater's deadline runs on virtual time that only the test advances.
    StallingServerTest() : clock_(std::make_shared<platform::VirtualClock>()), scoped_clock_(clock_) {}

    // Starts a check and waits until the server has answered its first byte.
    void start_check(const LoopbackHttpServer& server) {
        bundle_.write("Info.plist", info_plist("1.0", server.url("/releases.rss").toString().toStdString()));
        main_bundle_ = std::make_unique<testing_support::ScopedMainBundle>(bundle_.path());
        updater_.checkForUpdates();
        // Waits up to 30 s for the server to count the request, so the fetch is known to be under
        // way before the clock is moved.
        ASSERT_TRUE(testing_support::wait_until([&] { return server.requests() == 1; }, 30000));
        ASSERT_TRUE(updater_.checking());
    }

    std::shared_ptr<platform::VirtualClock> clock_;
    platform::ScopedClock scoped_clock_;
};

// Promises 1000 bytes but sends only the headers and "<", then holds the connection open, so the
// transfer neither finishes nor fails by itself.
const QByteArray kStall = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<";

// One second short of the deadline nothing may have finished; one more second ends the check with
// the 60-second text.
TEST_F(StallingServerTest, TheCheckEndsAtItsDeadline) {
    LoopbackHttpServer server(kStall, LoopbackHttpServer::After::hold);
    start_check(server);
    QSignalSpy finished(&updater_, &components::SoftwareUpdater::checkFinished);
    clock_->advance(components::SoftwareUpdater::kDeadlineSeconds - 1);
    // Gives the updater one round of events at the advanced time; it still must not finish.
    QCoreApplication::processEvents();
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(updater_.checking());

    clock_->advance(1);
    // The finish may be emitted inside advance() or later from the event loop, and the spy sees
    // both.
    if (finished.isEmpty()) {
        EXPECT_TRUE(finished.wait(30000));
    }
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(updater_.checking());
    ASSERT_NE(updater_.dialog(), nullptr);
    EXPECT_EQ(updater_.dialog()->message().toStdString(), "Tarnwick can't check for updates.");
    EXPECT_EQ(updater_.dialog()->informative_text().toStdString(),
              "The release feed could not be fetched: the server did not send it within 60 seconds");
    updater_.dialog()->close();
}

// A second click while a check runs shows a note instead of starting a second fetch. When the
// check ends, its answer dialog replaces the note.
TEST_F(StallingServerTest, AClickDuringACheckSaysOneIsUnderWay) {
    LoopbackHttpServer server(kStall, LoopbackHttpServer::After::hold);
    start_check(server);
    QSignalSpy finished(&updater_, &components::SoftwareUpdater::checkFinished);
    updater_.checkForUpdates();
    // QPointer because the updater may delete the note when it puts the answer in its place.
    QPointer<components::UpdateDialog> under_way = updater_.dialog();
    ASSERT_TRUE(under_way);
    EXPECT_TRUE(under_way->isVisible());
    EXPECT_EQ(under_way->windowTitle().toStdString(), "Software Update");
    EXPECT_EQ(under_way->message().toStdString(), "Tarnwick is checking for updates.");
    EXPECT_EQ(under_way->informative_text().toStdString(),
              "A check is already under way; its answer will show when it ends.");
    EXPECT_EQ(titles(under_way), kOK);
    EXPECT_TRUE(finished.isEmpty());
    // The second click started no second fetch.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests(), 1);

    // The check's answer takes the note's place.
    clock_->advance(components::SoftwareUpdater::kDeadlineSeconds);
    if (finished.isEmpty()) {
        EXPECT_TRUE(finished.wait(30000));
    }
    ASSERT_EQ(finished.size(), 1);
    // The note must be gone or hidden.
    EXPECT_TRUE(!under_way || !under_way->isVisible());
    ASSERT_NE(updater_.dialog(), nullptr);
    EXPECT_EQ(updater_.dialog()->message().toStdString(), "Tarnwick can't check for updates.");
    updater_.dialog()->close();
}

}  // namespace

#include "software_updater_test.moc"
