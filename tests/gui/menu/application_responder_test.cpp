/*
 * Shows a main window carrying the main menu bar, chooses items by clicking through the menu
 * driver, and checks the panels that ApplicationResponder::shared() keeps for About and Help.
 * Expected texts come from the main bundle's info dictionary rather than from fixed strings. The
 * responder is shared by every test, so TearDown deletes whatever panels it made.
 */
#include "gui/menu/application_responder.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTextBrowser>

#include "gui/menu/main_menu_bar.h"
#include "platform/bundle/bundle.h"
#include "tests/gui/menu/menu_driver.h"
#include "tests/support/screenshot.h"
#include "tests/support/temporary_bundle.h"

namespace {

// Reads one key of the main bundle's info dictionary as a string; the About test compares the
// panel's texts against it.
std::string info(const char* key) {
    return platform::Bundle::main().info_value(key).to_s();
}

class ApplicationResponderTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.setWindowTitle("Tarnwick");
        bar = new MainMenuBar(MainMenu("Tarnwick"));
        bar->install_on(&window);
        window.resize(480, 240);
        window.show();
        window.activateWindow();
        // Waits for activation so the menu driver's clicks reach this window's bar.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override {
        menu_test::close_menus();
        ApplicationResponder& application = ApplicationResponder::shared();
        // delete on a null pointer does nothing, so panels a test never opened need no check.
        delete application.about_panel();
        delete application.help_window();
        delete application.help_alert();
    }

    QMainWindow window;
    MainMenuBar* bar = nullptr;
};

TEST_F(ApplicationResponderTest, TheAboutPanelShowsTheNameAndVersionOfTheBundle) {
    // Guards the version check below; with a short version of 2.1 and a build of 57 the expected
    // informative text is "Version 2.1 (57)".
    ASSERT_FALSE(info("CFBundleShortVersionString").empty());
    ASSERT_TRUE(menu_test::choose(bar, {"Tarnwick", "About Tarnwick"}));
    QMessageBox* panel = ApplicationResponder::shared().about_panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), QString("About Tarnwick"));
    EXPECT_EQ(panel->text().toStdString(), info("CFBundleName"));
    EXPECT_EQ(panel->informativeText().toStdString(),
              "Version " + info("CFBundleShortVersionString") + " (" + info("CFBundleVersion") + ")");
    EXPECT_TRUE(testing_support::save_screenshot(panel, "about_panel"));

    // Asked again, the same panel comes to the front.
    window.activateWindow();
    // The panel took the front, so the main window is made active again before its bar is clicked
    // a second time.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(menu_test::choose(bar, {"Tarnwick", "About Tarnwick"}));
    EXPECT_EQ(ApplicationResponder::shared().about_panel(), panel);
}

TEST_F(ApplicationResponderTest, HelpShowsTheHelpBookOfTheBundle) {
    ASSERT_TRUE(menu_test::choose(bar, {"Help", "Tarnwick Help"}));
    auto* help = qobject_cast<QTextBrowser*>(ApplicationResponder::shared().help_window());
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), QString("Tarnwick Help"));
    EXPECT_TRUE(help->source().toLocalFile().endsWith("/Contents/Resources/help.html"));
    EXPECT_TRUE(help->toPlainText().contains("Tarnwick"));
    // With a help book present, no alert is made.
    EXPECT_EQ(ApplicationResponder::shared().help_alert(), nullptr);
}

TEST_F(ApplicationResponderTest, WithoutAHelpBookHelpSaysItIsNotAvailable) {
    testing_support::TemporaryBundle bundle;
    // An info dictionary with a name and nothing more, which the test expects to leave Help
    // without a book.
    bundle.write("Info.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                 "<key>CFBundleName</key><string>Tarnwick</string></dict></plist>");
    // Makes that bundle the main one for the rest of this test, so the responder reads it when
    // Help is chosen.
    testing_support::ScopedMainBundle scoped(bundle.path());
    ASSERT_TRUE(menu_test::choose(bar, {"Help", "Tarnwick Help"}));
    QMessageBox* alert = ApplicationResponder::shared().help_alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QString("Help isn't available for Tarnwick."));
    EXPECT_EQ(ApplicationResponder::shared().help_window(), nullptr);
    EXPECT_TRUE(testing_support::save_screenshot(alert, "help_not_available"));
}

}  // namespace
