// The notification window on a desktop of two screens whose primary screen
// does not start at (0, 0). Qt's offscreen platform takes its screens from a
// configuration file at start, so the test runs this program again with one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include "core/user_notification_center.h"
#include "platform/qt/ui/qt_window.h"
#include "platform/qt/ui/qt_window_system.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_events.h"

namespace {

// The primary screen, 1600 wide, to the right of a 1280-wide one. Qt's
// offscreen platform makes the screen whose name sorts first the primary one.
const char* const kTwoScreens = R"({
  "screens": [
    {"name": "b-left", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 1},
    {"name": "a-primary", "x": 1280, "y": 0, "width": 1600, "height": 900, "logicalDpi": 96, "dpr": 1}
  ]
})";

bool on_two_screens() {
    return QGuiApplication::screens().size() == 2;
}

class UserNotificationTwoScreensTest : public testing_support::VirtualTimeTest {
protected:
    UserNotificationTwoScreensTest() { previous_ = platform::WindowSystem::install(system); }
    ~UserNotificationTwoScreensTest() override {
        platform::WindowSystem::install(previous_);
        testing_support::flush_deferred_deletes();
    }

    std::shared_ptr<platform::QtWindowSystem> system = std::make_shared<platform::QtWindowSystem>();
    UserNotificationCenter center;

private:
    std::shared_ptr<platform::WindowSystem> previous_;
};

TEST_F(UserNotificationTwoScreensTest, TheWindowLandsInTheUpperRightCornerOfThePrimaryScreen) {
    if (!on_two_screens()) {
        // Run just this test again, on the two screens.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QString config = dir.filePath("screens.json");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kTwoScreens);
        file.close();
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(
            QCoreApplication::applicationFilePath(),
            {"--gtest_filter=UserNotificationTwoScreensTest.TheWindowLandsInTheUpperRightCornerOfThePrimaryScreen"});
        ASSERT_TRUE(child.waitForFinished(120000));
        QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_EQ(primary->geometry(), QRect(1280, 0, 1600, 900));

    center.show_notification("Tarnwick failed to lock your Mac", 10, [] {});
    QPointer<QWidget> widget = static_cast<platform::QtWindow*>(center.notifications().at(0)->window())->widget();
    ASSERT_FALSE(widget.isNull());
    int panel = primary->availableGeometry().top() - primary->geometry().top();
    EXPECT_EQ(widget->x(), 1280 + 1600 - widget->width() - 5);
    EXPECT_EQ(widget->y(), panel + 5);
    EXPECT_TRUE(primary->geometry().contains(widget->geometry()));
}

}  // namespace
