#include "gui/status/status_item.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QPixmap>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/status/status_menu.h"
#include "platform/simulated/system/simulated_system.h"
#include "platform/simulated/ui/simulated_embedding_tray.h"
#include "tests/support/private_bus.h"

namespace {

// Ten seconds for each bus answer to arrive before a wait fails.
constexpr int kDeadlineMs = 10000;

// The panel's watcher as the item and Qt ask it: whether a host (the panel
// itself) has registered with it.
class StandInWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host_registered)

public:
    // The item reads this over the bus as the exported property IsStatusNotifierHostRegistered.
    bool host_registered() const { return host_registered_; }
    // Set by the fixture before registering or announcing a host; true unless a case says the
    // watcher has none.
    bool host_registered_ = true;
};

class StatusItemTest : public ::testing::Test {
protected:
    // The simulated system is installed in the member initializer, before the body runs, so the
    // item's log lines go to it.
    StatusItemTest() : previous_system_(platform::SimulatedSystem::install(system_)) {}
    ~StatusItemTest() override { platform::SimulatedSystem::install(previous_system_); }

    // Another program on the bus takes the panel's watcher name, its host
    // registered or not.
    void panel_appears(bool host_registered = true) {
        // Set before registering, so the first read of the property sees the intended value.
        watcher_.host_registered_ = host_registered;
        // A new connection each time, so dropping the name and appearing again works like a
        // restarted panel.
        panel_ = bus_.connect();
        ASSERT_TRUE(panel_.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher_,
                                          QDBusConnection::ExportAllProperties));
        // Taking the watcher name is what the item notices as the panel appearing.
        ASSERT_TRUE(panel_.registerService(QString::fromLatin1(StatusItem::kStatusNotifierWatcher)));
    }
    // The panel registers as the watcher's host, and the watcher says so.
    void host_registers() {
        watcher_.host_registered_ = true;
        // The flag is set before the signal, so an item that reads the property after the signal
        // sees a host.
        ASSERT_TRUE(panel_.send(QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                                           QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                           QStringLiteral("StatusNotifierHostRegistered"))));
    }

    // Counts log lines that contain the text rather than match it exactly, so part of a message is
    // enough.
    std::size_t lines_with(const std::string& text) const {
        std::size_t count = 0;
        for (const auto& line : system_->system_log().lines())
            if (line.find(text) != std::string::npos) ++count;
        return count;
    }
    std::size_t waiting_lines() const { return lines_with("Waiting for the panel's org.kde.StatusNotifierWatcher"); }

    std::shared_ptr<platform::SimulatedSystem> system_ = std::make_shared<platform::SimulatedSystem>();
    std::shared_ptr<platform::SimulatedSystem> previous_system_;
    testing_support::PrivateBus bus_;
    // Named but unconnected until panel_appears replaces it; isConnected() later tells whether a
    // panel was made.
    QDBusConnection panel_{QStringLiteral("no-panel-yet")};
    StandInWatcher watcher_;
    std::shared_ptr<platform::SimulatedEmbeddingTray> tray_ = std::make_shared<platform::SimulatedEmbeddingTray>();
    // Keeps tray_ installed as the embedding tray while the fixture lives.
    platform::ScopedFacility<platform::EmbeddingTray> installed_tray_{tray_};
};

TEST_F(StatusItemTest, TheIconIsMadeOnlyOnceThePanelsWatcherAppears) {
    StatusItem item(24, bus_.connect());
    QSignalSpy created(&item, &StatusItem::trayIconCreated);
    QSignalSpy absent(&item, &StatusItem::panelAbsent);
    QSignalSpy seen(&item, &StatusItem::panelSeen);
    auto* menu = new StatusMenu();
    item.set_menu(menu);
    QPixmap image(22, 22);
    image.fill(Qt::black);
    item.set_image(QIcon(image), true);

    // The bus answers that nobody owns the name yet: still no icon.
    EXPECT_EQ(item.tray_icon(), nullptr);
    // The signal may already have fired before the spy was attached, hence the count check before
    // waiting.
    ASSERT_TRUE(absent.count() > 0 || absent.wait(kDeadlineMs));
    EXPECT_EQ(item.tray_icon(), nullptr);
    // The wait is logged once.
    EXPECT_EQ(waiting_lines(), 1u);

    panel_appears();
    // The icon appears asynchronously, after the name gets an owner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.tray_icon() != nullptr; }, kDeadlineMs));
    EXPECT_EQ(item.tray_icon()->contextMenu(), menu);
    EXPECT_TRUE(item.tray_icon()->isVisible());

    // A new menu goes to the icon as well.
    auto* next = new StatusMenu();
    item.set_menu(next);
    EXPECT_EQ(item.tray_icon()->contextMenu(), next);

    // The panel restarting does not make a second icon.
    QSystemTrayIcon* icon = item.tray_icon();
    // Dropping and taking the name again counts as a second panelSeen while the first icon stays.
    panel_.unregisterService(QString::fromLatin1(StatusItem::kStatusNotifierWatcher));
    panel_appears();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.count() == 2; }, kDeadlineMs));
    EXPECT_EQ(item.tray_icon(), icon);
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(waiting_lines(), 1u);
}

TEST_F(StatusItemTest, AWatcherAlreadyThereShowsTheIconAtOnce) {
    panel_appears();
    StatusItem item(24, bus_.connect());
    EXPECT_EQ(item.tray_icon(), nullptr) << "the bus is asked without waiting for its answer";
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.tray_icon() != nullptr; }, kDeadlineMs));
}

TEST_F(StatusItemTest, WithoutASessionBusTheItemKeepsItsMenuAndSaysItWaits) {
    // A connection name with no bus behind it: the item makes no icon, but it still keeps the menu
    // set on it and logs the wait once.
    StatusItem item(24, QDBusConnection(QStringLiteral("no-session-bus")));
    auto* menu = new StatusMenu();
    item.set_menu(menu);
    EXPECT_EQ(item.menu(), menu);
    EXPECT_EQ(item.tray_icon(), nullptr);
    EXPECT_EQ(waiting_lines(), 1u);
}

// A click on the icon (what the panel calls activation, or a left click on
// an embedding tray's icon) opens the same menu as the right button; the
// other ways of reaching the icon leave it to the tray.
TEST_F(StatusItemTest, AClickOnTheIconOpensItsMenu) {
    struct Case {
        const char* label;
        QSystemTrayIcon::ActivationReason reason;
        bool opens;
    };
    const Case cases[] = {
        {"a click", QSystemTrayIcon::Trigger, true},
        {"the context menu's own request", QSystemTrayIcon::Context, false},
        {"a double click's second click", QSystemTrayIcon::DoubleClick, false},
        {"the middle button", QSystemTrayIcon::MiddleClick, false},
    };
    panel_appears();
    // Tray watching is off, so only the watcher can host the icon.
    StatusItem item(24, bus_.connect(), StatusItem::EmbeddingTrayWatch::ignored);
    auto* menu = new StatusMenu();
    menu->addAction(QStringLiteral("Quit"));
    item.set_menu(menu);
    // Before there is an icon there is nothing to click.
    item.open_menu();
    EXPECT_FALSE(menu->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.tray_icon() != nullptr; }, kDeadlineMs));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QSignalSpy opened(menu, &QMenu::aboutToShow);
        // Emits the icon's activated signal directly, as the tray would.
        emit item.tray_icon()->activated(c.reason);
        EXPECT_EQ(opened.count(), c.opens ? 1 : 0);
        EXPECT_EQ(menu->isVisible(), c.opens);
        EXPECT_EQ(item.tray_icon()->contextMenu(), menu) << "the same menu as the right button's";
        // Hidden after each case so the next case starts with the menu closed.
        menu->hide();
    }
}

// Which host gets the icon when the embedding tray is watched too.
enum class Step { tray_appears, tray_goes, watcher_appears, host_registers };
using Host = StatusItem::TrayHost;

// A host scenario: what exists before the item is made, the steps taken before and after the bus
// first answers, the host expected at the end (none when empty), and whether the watcher has a
// host when it appears.
struct HostCase {
    const char* name;
    bool watcher_at_start;
    bool tray_at_start;
    bool session_bus;
    std::vector<Step> before_answer;  // right after the item is made, before the bus answers
    std::vector<Step> after_answer;
    std::optional<Host> expected;
    bool watcher_has_host = true;  // when it appears
};

// The rows cover several cases. The watcher is preferred when both hosts exist at the answer, and
// the tray takes the icon when it comes first. A tray that appears before the answer waits for it,
// and without a session bus only the tray can take the icon. A hostless watcher takes the icon
// only after its host registers.
const HostCase kHostCases[] = {
    {"TheTrayAloneAppearingLater", false, false, true, {}, {Step::tray_appears}, Host::embedding_tray},
    {"TheTrayAloneAtTheStart", false, true, true, {}, {}, Host::embedding_tray},
    {"BothAtTheStartPreferTheWatcher", true, true, true, {}, {}, Host::status_notifier_watcher},
    {"ATrayAppearingBeforeTheAnswerWaitsForIt",
     true,
     false,
     true,
     {Step::tray_appears},
     {},
     Host::status_notifier_watcher},
    {"TheWatcherFirstThenTheTray",
     false,
     false,
     true,
     {},
     {Step::watcher_appears, Step::tray_appears},
     Host::status_notifier_watcher},
    {"TheTrayFirstThenTheWatcher",
     false,
     false,
     true,
     {},
     {Step::tray_appears, Step::watcher_appears},
     Host::embedding_tray},
    {"ATrayGoneBeforeTheAnswerThenTheWatcher",
     false,
     true,
     true,
     {Step::tray_goes},
     {Step::watcher_appears},
     Host::status_notifier_watcher},
    {"NoSessionBusAndTheTrayLater", false, false, false, {}, {Step::tray_appears}, Host::embedding_tray},
    {"NoSessionBusNoTray", false, false, false, {}, {}, std::nullopt},
    {"AWatcherWithoutAHostWaitsForTheHost",
     true,
     false,
     true,
     {},
     {Step::host_registers},
     Host::status_notifier_watcher,
     false},
    {"AWatcherWithoutAHostLeavesTheTrayThere", true, true, true, {}, {}, Host::embedding_tray, false},
    {"AWatcherWithoutAHostThenTheTray", true, false, true, {}, {Step::tray_appears}, Host::embedding_tray, false},
    {"AWatcherWithoutAHostAppearingLater", false, false, true, {}, {Step::watcher_appears}, std::nullopt, false},
};

TEST_F(StatusItemTest, WatchingTheEmbeddingTrayTooTheFirstHostToAppearGetsTheIcon) {
    for (const HostCase& c : kHostCases) {
        SCOPED_TRACE(c.name);
        system_->system_log().clear();
        // The tray and the watcher are set up before the item is made, and the log is cleared so
        // counts belong to this row alone.
        tray_->set_present(c.tray_at_start);
        if (c.watcher_at_start) panel_appears(c.watcher_has_host);
        {
            StatusItem item(24, c.session_bus ? bus_.connect() : QDBusConnection(QStringLiteral("no-session-bus")),
                            StatusItem::EmbeddingTrayWatch::watched);
            QSignalSpy created(&item, &StatusItem::trayIconCreated);
            QSignalSpy absent(&item, &StatusItem::panelAbsent);
            QSignalSpy seen(&item, &StatusItem::panelSeen);
            QSignalSpy host_absent(&item, &StatusItem::hostAbsent);
            // Each answer of the bus ends in one of these.
            auto decided = [&] { return absent.count() + host_absent.count() + created.count(); };
            // Only tray steps are used here: any step other than tray_appears removes the tray.
            for (const Step step : c.before_answer) tray_->set_present(step == Step::tray_appears);
            EXPECT_EQ(item.tray_icon(), nullptr) << "nothing is decided before the bus answers";
            EXPECT_EQ(lines_with("Waiting for the panel's org.kde.StatusNotifierWatcher on the session bus or an "
                                 "XEmbed system tray before showing the status icon"),
                      1u);
            // Waits until the bus's first answer has ended in one of the three outcomes.
            ASSERT_TRUE(QTest::qWaitFor([&] { return decided() > 0; }, kDeadlineMs));
            for (const Step step : c.after_answer) {
                const auto decided_before = decided();
                if (step == Step::watcher_appears) {
                    const auto seen_before = seen.count();
                    // Records whether an icon already exists, since then the watcher's appearance
                    // decides nothing new.
                    const bool icon_before = item.tray_icon() != nullptr;
                    panel_appears(c.watcher_has_host);
                    // With an icon already there the watcher is not asked about its host.
                    ASSERT_TRUE(QTest::qWaitFor(
                        [&] { return seen.count() > seen_before && (icon_before || decided() > decided_before); },
                        kDeadlineMs));
                } else if (step == Step::host_registers) {
                    host_registers();
                    ASSERT_TRUE(QTest::qWaitFor([&] { return decided() > decided_before; }, kDeadlineMs));
                } else {
                    // Tray steps take effect at once, with no bus answer to wait for.
                    tray_->set_present(step == Step::tray_appears);
                }
            }
            EXPECT_EQ(item.host(), c.expected);
            // Exactly one icon when a host is expected, none otherwise.
            EXPECT_EQ(created.count(), c.expected ? 1 : 0);
            EXPECT_EQ(item.tray_icon() != nullptr, c.expected.has_value());
            // The expected message names the chosen host; it is only looked for when a host is
            // expected.
            const std::string shown = c.expected == Host::embedding_tray
                                          ? "Status icon shown in the XEmbed system tray"
                                          : "Status icon shown on the panel's org.kde.StatusNotifierWatcher";
            // Counts every shown line, so a second icon or a second message fails the check.
            EXPECT_EQ(lines_with("Status icon shown"), c.expected ? 1u : 0u);
            if (c.expected) {
                EXPECT_EQ(lines_with(shown), 1u);
            }
            // Once the icon is made the tray is no longer watched.
            EXPECT_EQ(tray_->watcher_count(), c.expected ? 0u : 1u);
            // A watcher seen without its host is said once.
            const bool hostless_seen = !c.watcher_has_host && seen.count() > 0;
            EXPECT_EQ(lines_with("org.kde.StatusNotifierWatcher has no host registered yet"), hostless_seen ? 1u : 0u);
        }
        // Destroying the item stops its tray watch in every case.
        EXPECT_EQ(tray_->watcher_count(), 0u);
        // Frees the watcher name for the next row when this row made a panel.
        if (panel_.isConnected()) panel_.unregisterService(QString::fromLatin1(StatusItem::kStatusNotifierWatcher));
    }
}

TEST_F(StatusItemTest, NotWatchingTheEmbeddingTrayItsAppearingMakesNoIcon) {
    // With tray watching off, the tray is never subscribed to; its appearing leaves the item
    // without an icon and the log without the tray wording.
    StatusItem item(24, bus_.connect(), StatusItem::EmbeddingTrayWatch::ignored);
    QSignalSpy absent(&item, &StatusItem::panelAbsent);
    ASSERT_TRUE(absent.count() > 0 || absent.wait(kDeadlineMs));
    EXPECT_EQ(tray_->watcher_count(), 0u);
    tray_->set_present(true);
    EXPECT_EQ(item.tray_icon(), nullptr);
    EXPECT_EQ(lines_with("or an XEmbed system tray"), 0u);
    EXPECT_EQ(waiting_lines(), 1u);
}

}  // namespace

#include "status_item_test.moc"
