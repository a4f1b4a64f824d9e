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
#include "tests/components/updater/loopback_http_server.h"
#include "tests/support/temporary_bundle.h"

namespace {

struct Item {
    const char* version;
    const char* link;
};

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
    std::vector<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

class SoftwareUpdaterTest : public ::testing::Test {
protected:
    SoftwareUpdaterTest() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    // Runs one user-started check with this copy's version and feed address,
    // and waits for its dialog.
    components::UpdateDialog* check(const std::string& version, const std::string& feed) {
        bundle_.write("Info.plist", info_plist(version, feed));
        main_bundle_ = std::make_unique<testing_support::ScopedMainBundle>(bundle_.path());
        QSignalSpy finished(&updater_, &components::SoftwareUpdater::checkFinished);
        updater_.checkForUpdates();
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(30000));
        }
        EXPECT_EQ(finished.size(), 1);
        return updater_.dialog();
    }

    static std::vector<std::string> titles(const components::UpdateDialog* dialog) {
        std::vector<std::string> result;
        for (auto* button : dialog->buttons()) result.push_back(button->text().toStdString());
        return result;
    }

    testing_support::TemporaryBundle bundle_;
    std::unique_ptr<testing_support::ScopedMainBundle> main_bundle_;
    components::SoftwareUpdater updater_;
};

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

TEST_F(SoftwareUpdaterTest, WithoutAFeedAddressTheDialogSaysSo) {
    auto* dialog = check("1.0", "");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->informative_text().toStdString(), "This copy of Tarnwick names no release feed to check.");
    dialog->close();
}

TEST_F(SoftwareUpdaterTest, DownloadOpensTheReleasePageAndClosesTheDialog) {
    testing_support::LoopbackHttpServer server(200, "OK", feed_of({{"3.1", "https://velmora.com/t/3.1?from=app"}}));
    PageOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opener, "open");
    QPointer<components::UpdateDialog> dialog = check("3.0", server.url("/releases.rss").toString().toStdString());
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->buttons().size(), 2);
    EXPECT_TRUE(dialog->buttons()[0]->isDefault());
    QTest::mouseClick(dialog->buttons()[0], Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(opener.opened, std::vector<QUrl>{QUrl("https://velmora.com/t/3.1?from=app")});
    EXPECT_TRUE(!dialog || !dialog->isVisible());
}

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

}  // namespace

#include "software_updater_test.moc"
