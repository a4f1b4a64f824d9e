// The notification window as the desktop shows it, loaded from the built
// application bundle, on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <filesystem>

#include "core/user_notification_center.h"
#include "platform/bundle/bundle.h"
#include "platform/qt/ui/qt_window.h"
#include "platform/qt/ui/qt_window_system.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_events.h"

namespace {

using testing_support::flush_deferred_deletes;
using testing_support::press;

// Runs notifications on the real Qt window system instead of the simulated one. The fixture
// installs it for each test and restores the previous system afterwards.
class UserNotificationWindowTest : public testing_support::VirtualTimeTest {
protected:
    UserNotificationWindowTest() { previous_ = platform::WindowSystem::install(system); }
    // Runs pending deferred deletes after restoring the system, so widgets of closed notifications
    // are gone before the next test.
    ~UserNotificationWindowTest() override {
        platform::WindowSystem::install(previous_);
        flush_deferred_deletes();
    }

    // Assumes the window is a QtWindow. This holds while QtWindowSystem is installed and the
    // interface file has loaded; otherwise window() is null.
    QWidget* widget_of(const std::shared_ptr<UserNotification>& notification) {
        return static_cast<platform::QtWindow*>(notification->window())->widget();
    }

    std::shared_ptr<platform::QtWindowSystem> system = std::make_shared<platform::QtWindowSystem>();
    UserNotificationCenter center;

private:
    std::shared_ptr<platform::WindowSystem> previous_;
};

TEST_F(UserNotificationWindowTest, IsAFramelessFloatingTranslucentWindowInTheUpperRightCorner) {
    center.show_notification("Your device is too far. Your Mac will be locked. Click to disable.", 10, [] {});
    // QPointer turns null if Qt deletes the widget, so later checks can notice deletion instead of
    // touching freed memory.
    QPointer<QWidget> widget = widget_of(center.notifications().at(0));
    ASSERT_FALSE(widget.isNull());
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(widget->testAttribute(Qt::WA_TranslucentBackground));
    auto* label = widget->findChild<QLabel*>("label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString("Your device is too far. Your Mac will be locked. Click to disable.\n10"));

    QScreen* screen = QGuiApplication::primaryScreen();
    // panel is the height reserved at the top of the primary screen. The window sits 5 pixels
    // below it and 5 pixels in from the right edge.
    int panel = screen->availableGeometry().top() - screen->geometry().top();
    EXPECT_EQ(widget->x(), screen->geometry().width() - widget->width() - 5);
    EXPECT_EQ(widget->y(), panel + 5);

    advance(1);
    EXPECT_EQ(label->text(), QString("Your device is too far. Your Mac will be locked. Click to disable.\n9"));

    // For review, beside the built bundle (the build folder), never in the
    // folder the tests happen to run in.
    auto shot = std::filesystem::path(platform::Bundle::main().path()).parent_path() / "user_notification.png";
    // grab renders the widget to an image, and the test requires that saving it beside the bundle
    // succeeds.
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(shot.string())));
}

TEST_F(UserNotificationWindowTest, TheFirstClickRunsTheActionAndTheWindowFadesOutThenGoes) {
    int clicks = 0;
    center.show_notification("far", 10, [&] { ++clicks; });
    QPointer<QWidget> widget = widget_of(center.notifications().at(0));
    // A press on the child label reaches the window's click handling. The action runs once and the
    // center drops the notification at once.
    press(widget->findChild<QLabel*>("label"));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(center.notifications().empty());
    ASSERT_FALSE(widget.isNull());
    // The widget still exists while it fades, but a second press runs nothing.
    press(widget);
    EXPECT_EQ(clicks, 1);

    // The fade is picture only: the notification ended with the click.
    auto* fade = widget->findChild<QPropertyAnimation*>();
    // The fade is a 300 ms animation of windowOpacity down to 0, owned by the widget.
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 300);
    EXPECT_EQ(fade->propertyName(), QByteArray("windowOpacity"));
    EXPECT_EQ(fade->endValue().toDouble(), 0.0);
    // Jumping to the end finishes the animation. The next deferred-delete pass then deletes the
    // widget, which the QPointer shows as null.
    fade->setCurrentTime(fade->duration());
    flush_deferred_deletes();
    EXPECT_TRUE(widget.isNull());
}

TEST_F(UserNotificationWindowTest, TwoWindowsTakeTheSamePlace) {
    center.show_simple_notification("one");
    center.show_simple_notification("two");
    QWidget* first = widget_of(center.notifications().at(0));
    QWidget* second = widget_of(center.notifications().at(1));
    // Two simple notifications share one spot on screen.
    EXPECT_EQ(first->pos(), second->pos());
}

}  // namespace
