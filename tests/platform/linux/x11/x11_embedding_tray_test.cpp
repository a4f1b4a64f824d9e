/*
 * Exercises X11EmbeddingTray against a real Xvfb display, using a helper process started with
 * DISPLAY set that claims the tray selection. The tests check present(), the watch callbacks and
 * last_failure() in four situations: the helper comes, goes and returns; it is already there when
 * the tray is built; the display cannot be opened; and the display server itself exits. Each
 * helper start blocks until the helper prints one line naming the selection it owns. Stopping the
 * helper terminates it and waits, which drops the selection the tray watches.
 */
#include "platform/linux/x11/x11_embedding_tray.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <memory>
#include <vector>

#include "tests/platform/linux/x11/xvfb_server.h"
#include "tests/support/event_wait.h"

namespace {

using platform::X11EmbeddingTray;
using testing_support::wait_until;
using testing_support::XvfbServer;

// Starts the test's XEmbed tray on `display` and waits until it has the selection.
std::unique_ptr<QProcess> start_tray_host(const std::string& display) {
    auto host = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    host->setProcessEnvironment(environment);
    host->start(QStringLiteral(TARNWICK_XEMBED_TRAY_HOST), {});
    EXPECT_TRUE(host->waitForStarted(10000));
    QDeadlineTimer deadline(20000);
    // Waits in slices until a whole line is buffered, the 20-second deadline passes or the helper
    // exits; if the ready line never came, the readLine check below fails and shows the helper's
    // stderr.
    while (!host->canReadLine() && !deadline.hasExpired() && host->state() == QProcess::Running)
        host->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    EXPECT_EQ(host->readLine(), QByteArray("tray ready _NET_SYSTEM_TRAY_S0\n"))
        << host->readAllStandardError().toStdString();
    return host;
}

// Terminating the helper closes its X connection and with it the selection it owned, which is what
// a watching tray reacts to.
void stop(QProcess& host) {
    host.terminate();
    EXPECT_TRUE(host.waitForFinished(10000));
}

class X11EmbeddingTrayTest : public testing_support::OnSharedXvfb<> {};

TEST_F(X11EmbeddingTrayTest, TheWatchHearsATrayComeGoAndComeBack) {
    X11EmbeddingTray tray(display());
    // No helper has claimed the selection yet, so the tray starts absent, while selection_name
    // already reports screen 0's selection.
    EXPECT_FALSE(tray.present());
    EXPECT_EQ(tray.selection_name(), "_NET_SYSTEM_TRAY_S0");
    std::vector<bool> heard;
    // Each call appends the new presence, so the whole sequence of transitions can be compared at
    // the end; calls stop once token is dropped.
    auto token = tray.watch([&](bool present) { heard.push_back(present); });

    auto host = start_tray_host(display());
    // Waiting on the count rather than on present() shows that exactly one notification came for
    // this appearance.
    ASSERT_TRUE(wait_until([&] { return heard.size() == 1; }));
    EXPECT_TRUE(heard.back());
    EXPECT_TRUE(tray.present());

    // The tray's client goes, and its selection with it.
    stop(*host);
    ASSERT_TRUE(wait_until([&] { return heard.size() == 2; }));
    EXPECT_FALSE(heard.back());
    EXPECT_FALSE(tray.present());

    host = start_tray_host(display());
    ASSERT_TRUE(wait_until([&] { return heard.size() == 3; }));
    EXPECT_TRUE(heard.back());
    stop(*host);
    ASSERT_TRUE(wait_until([&] { return heard.size() == 4; }));
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(tray.last_failure().empty()) << tray.last_failure();

    // A dropped token hears nothing more.
    token.reset();
    host = start_tray_host(display());
    ASSERT_TRUE(wait_until([&] { return tray.present(); }));
    EXPECT_EQ(heard.size(), 4u);
    stop(*host);
}

TEST_F(X11EmbeddingTrayTest, ATrayAlreadyThereIsPresentAtTheFirstQuestion) {
    auto host = start_tray_host(display());
    X11EmbeddingTray tray(display());
    // The selection was owned before construction, so presence is known without any notification;
    // the watcher then hears only the later loss.
    EXPECT_TRUE(tray.present());
    std::vector<bool> heard;
    auto token = tray.watch([&](bool present) { heard.push_back(present); });
    stop(*host);
    ASSERT_TRUE(wait_until([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<bool>{false});
}

TEST(X11EmbeddingTray, WithoutADisplayTheTrayIsAbsentAndTheReasonKept) {
    struct Case {
        const char* name;
        std::string display;
        const char* failure;
    };
    // An unused display number and a malformed name both fail at connect time with the same
    // message form, quoting the name as given.
    const Case cases[] = {
        {"NoSuchDisplay", ":4093", "Cannot connect to the X display \":4093\""},
        {"NotAnXDisplayName", "nowhere:x", "Cannot connect to the X display \"nowhere:x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11EmbeddingTray tray(c.display);
        bool heard = false;
        auto token = tray.watch([&](bool) { heard = true; });
        EXPECT_FALSE(tray.present());
        EXPECT_EQ(tray.last_failure(), c.failure);
        EXPECT_TRUE(tray.selection_name().empty());
        EXPECT_FALSE(heard);
    }
}

TEST(X11EmbeddingTray, ADisplayThatGoesAwayLeavesTheTrayAbsentAndSaysWhy) {
    auto server = std::make_unique<XvfbServer>();
    const std::string display = server->display_name();
    auto host = start_tray_host(display);
    X11EmbeddingTray tray(display);
    std::vector<bool> heard;
    auto token = tray.watch([&](bool present) { heard.push_back(present); });
    ASSERT_TRUE(tray.present());

    // Destroying the XvfbServer stops Xvfb while both the tray and the helper still hold
    // connections to it.
    server.reset();
    // The tray's own going may arrive first, as the server closes its clients.
    ASSERT_TRUE(wait_until([&] { return !heard.empty() && !tray.last_failure().empty(); }));
    EXPECT_EQ(heard, std::vector<bool>{false});
    EXPECT_FALSE(tray.present());
    // This text differs from the connect-time failure: it names the display and says absence is
    // assumed.
    EXPECT_EQ(tray.last_failure(), "The X display \"" + display + "\" went away: the system tray counts as absent");
    // The helper lost its display too, so it is only waited for, not terminated.
    host->waitForFinished(10000);
}

}  // namespace
