#include "gui/status/status_item.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <memory>

#include "gui/status/status_menu.h"
#include "platform/simulated/system/simulated_system.h"
#include "tests/support/private_bus.h"

namespace {

constexpr int kDeadlineMs = 10000;

class StatusItemTest : public ::testing::Test {
protected:
    StatusItemTest() : previous_system_(platform::SimulatedSystem::install(system_)) {}
    ~StatusItemTest() override { platform::SimulatedSystem::install(previous_system_); }

    // Another program on the bus takes the panel's watcher name.
    void panel_appears() {
        panel_ = bus_.connect();
        ASSERT_TRUE(panel_.registerService(QString::fromLatin1(StatusItem::kStatusNotifierWatcher)));
    }

    std::size_t waiting_lines() const {
        std::size_t count = 0;
        for (const auto& line : system_->system_log().lines())
            if (line.find("Waiting for the panel's org.kde.StatusNotifierWatcher") != std::string::npos) ++count;
        return count;
    }

    std::shared_ptr<platform::SimulatedSystem> system_ = std::make_shared<platform::SimulatedSystem>();
    std::shared_ptr<platform::SimulatedSystem> previous_system_;
    testing_support::PrivateBus bus_;
    QDBusConnection panel_{QStringLiteral("no-panel-yet")};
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
    ASSERT_TRUE(absent.count() > 0 || absent.wait(kDeadlineMs));
    EXPECT_EQ(item.tray_icon(), nullptr);
    EXPECT_EQ(waiting_lines(), 1u);

    panel_appears();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.tray_icon() != nullptr; }, kDeadlineMs));
    EXPECT_EQ(item.tray_icon()->contextMenu(), menu);
    EXPECT_TRUE(item.tray_icon()->isVisible());

    // A new menu goes to the icon as well.
    auto* next = new StatusMenu();
    item.set_menu(next);
    EXPECT_EQ(item.tray_icon()->contextMenu(), next);

    // The panel restarting does not make a second icon.
    QSystemTrayIcon* icon = item.tray_icon();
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
    StatusItem item(24, QDBusConnection(QStringLiteral("no-session-bus")));
    auto* menu = new StatusMenu();
    item.set_menu(menu);
    EXPECT_EQ(item.menu(), menu);
    EXPECT_EQ(item.tray_icon(), nullptr);
    EXPECT_EQ(waiting_lines(), 1u);
}

}  // namespace
