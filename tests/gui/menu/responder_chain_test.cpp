/*
 * Drives the real menu bar of a window by mouse clicks and key presses and checks how items reach
 * the objects that run them. The window holds plain, password and read-only text fields, a button
 * and a FindingPanel. Focus decides where the chain starts, and the tests expect each item to go
 * to the first object in the chain with a method named after its action, ahead of
 * ApplicationResponder. An item should be enabled only when such an object can act, and a shortcut
 * shared by several items should run the first enabled one in menu order.
 */
#include "gui/menu/responder_chain.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "gui/menu/application_responder.h"
#include "gui/menu/main_menu_bar.h"
#include "tests/gui/menu/menu_driver.h"

namespace {

// A panel of the tests that answers the find items and hiding itself, so
// that it comes before the application in the chain.
class FindingPanel : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    // The sender is the chosen item, so its text records which of the Find items ran; any other
    // sender is recorded as "?".
    Q_INVOKABLE void performFindPanelAction(QObject* sender) {
        auto* item = qobject_cast<QAction*>(sender);
        finds << (item ? item->text() : QStringLiteral("?"));
    }
    // Only counts, so the tests can see that this hide ran instead of the application's, which
    // would hide the window.
    Q_INVOKABLE void hide(QObject*) { ++hides; }

    QStringList finds;
    int hides = 0;
};

// A panel that also answers the substitutions items, some of which share
// their shortcuts with the find items.
class SubstitutingPanel : public FindingPanel {
    Q_OBJECT

public:
    using FindingPanel::FindingPanel;
    // Each records its item's title; these four items share Ctrl+F, Ctrl+G and Ctrl+Shift+G with
    // the find items.
    Q_INVOKABLE void orderFrontSubstitutionsPanel(QObject*) { substitutions << "Show Substitutions"; }
    Q_INVOKABLE void toggleSmartInsertDelete(QObject*) { substitutions << "Smart Copy/Paste"; }
    Q_INVOKABLE void toggleAutomaticQuoteSubstitution(QObject*) { substitutions << "Smart Quotes"; }
    Q_INVOKABLE void toggleAutomaticLinkDetection(QObject*) { substitutions << "Smart Links"; }

    QStringList substitutions;
};

class ResponderChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.setWindowTitle("Tarnwick");
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        field = new QLineEdit;
        other_field = new QLineEdit;
        password = new QLineEdit;
        password->setEchoMode(QLineEdit::Password);
        read_only = new QLineEdit("fixed");
        read_only->setReadOnly(true);
        button = new QPushButton("Button");
        panel = new FindingPanel;
        // The field is the panel's child, so focusing it puts the panel into the chain.
        panel_field = new QLineEdit(panel);
        new QVBoxLayout(panel);
        panel->layout()->addWidget(panel_field);
        // static_cast gives the braced list one element type; through the layout the widgets
        // become children of the central widget.
        for (QWidget* widget :
             {static_cast<QWidget*>(field), static_cast<QWidget*>(other_field), static_cast<QWidget*>(password),
              static_cast<QWidget*>(read_only), static_cast<QWidget*>(button), static_cast<QWidget*>(panel)})
            layout->addWidget(widget);
        window.setCentralWidget(central);
        bar = new MainMenuBar(MainMenu("Tarnwick"));
        bar->install_on(&window);
        window.resize(480, 360);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Quit now only counts, so choosing it or pressing its shortcut leaves the test running;
        // TearDown removes the counter.
        ApplicationResponder::shared().set_terminator([this] { ++terminations; });
        // Cleared so clipboard text left by another test can't pass a copy or paste check.
        QGuiApplication::clipboard()->clear();
    }

    void TearDown() override {
        menu_test::close_menus();
        ApplicationResponder::shared().set_terminator({});
        // The casts give the list one element type across the different panel classes; delete on
        // null does nothing for panels never opened.
        for (QWidget* open : {static_cast<QWidget*>(ApplicationResponder::shared().about_panel()),
                              ApplicationResponder::shared().help_window(),
                              static_cast<QWidget*>(ApplicationResponder::shared().help_alert())})
            delete open;
    }

    // Clicks a field, as a user gives it focus.
    static void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton);
        // An ASSERT in a helper returns only from the helper; the failure is still recorded and
        // the test goes on.
        ASSERT_TRUE(widget->hasFocus());
    }
    static void type(QWidget* widget, const QString& text) {
        click(widget);
        QTest::keyClicks(widget, text);
    }
    // Selects by key press so the copy test doesn't rely on the Select All item.
    static void select_all_by_keyboard(QWidget* widget) { QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier); }

    bool choose(const QStringList& path) { return menu_test::choose(bar, path); }
    // False when the path or item is missing; the menus are closed again so the next check starts
    // with none open.
    bool enabled(const QStringList& path) {
        QAction* item = menu_test::open_item(bar, path);
        bool on = item && item->isEnabled();
        menu_test::close_menus();
        return on;
    }

    QMainWindow window;
    MainMenuBar* bar = nullptr;
    QLineEdit* field = nullptr;
    QLineEdit* other_field = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* read_only = nullptr;
    QPushButton* button = nullptr;
    FindingPanel* panel = nullptr;
    QLineEdit* panel_field = nullptr;
    int terminations = 0;
};

TEST_F(ResponderChainTest, TheFocusedTextFieldAnswersCopyAndPaste) {
    type(field, "Pixel 7");
    select_all_by_keyboard(field);
    ASSERT_TRUE(choose({"Edit", "Copy"}));
    // SetUp cleared the clipboard, so this text can only have come from Copy.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("Pixel 7"));

    click(other_field);
    ASSERT_TRUE(choose({"Edit", "Paste"}));
    EXPECT_EQ(other_field->text(), QString("Pixel 7"));
    // The source field keeps its text after the paste.
    EXPECT_EQ(field->text(), QString("Pixel 7"));
}

TEST_F(ResponderChainTest, TheEditItemsWorkOnTheFocusedField) {
    type(field, "hello");
    ASSERT_TRUE(choose({"Edit", "Select All"}));
    EXPECT_EQ(field->selectedText(), QString("hello"));
    // Cut leaves the field empty with "hello" on the clipboard, Undo brings it back, Redo empties
    // it again and Paste restores it; Delete then removes it while the clipboard still holds
    // "hello".
    ASSERT_TRUE(choose({"Edit", "Cut"}));
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("hello"));
    ASSERT_TRUE(choose({"Edit", "Undo"}));
    EXPECT_EQ(field->text(), QString("hello"));
    ASSERT_TRUE(choose({"Edit", "Redo"}));
    EXPECT_EQ(field->text(), QString());
    ASSERT_TRUE(choose({"Edit", "Paste"}));
    EXPECT_EQ(field->text(), QString("hello"));
    ASSERT_TRUE(choose({"Edit", "Select All"}));
    ASSERT_TRUE(choose({"Edit", "Delete"}));
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("hello"));
}

struct EnabledCase {
    const char* name;
    const char* focus;  // "field" with "abc" selected, "empty", "password", "read_only", "button"
    QStringList item;
    bool enabled;
};

// Each case sets the focus, then opens the item's menu and reads whether it is enabled. The cases
// share one window, so each replaces the focus of the one before.
TEST_F(ResponderChainTest, AnItemIsEnabledOnlyWhenSomeoneInTheChainCanRunItsAction) {
    const EnabledCase cases[] = {
        {"copy of a selection", "field", {"Edit", "Copy"}, true},
        {"cut of a selection", "field", {"Edit", "Cut"}, true},
        {"copy with nothing selected", "empty", {"Edit", "Copy"}, false},
        {"copy of a password", "password", {"Edit", "Copy"}, false},
        {"cut of a password", "password", {"Edit", "Cut"}, false},
        {"copy from a read-only field", "read_only", {"Edit", "Copy"}, true},
        {"cut from a read-only field", "read_only", {"Edit", "Cut"}, false},
        {"paste into a button", "button", {"Edit", "Paste"}, false},
        {"select all on a button", "button", {"Edit", "Select All"}, false},
        {"matching style: nobody", "field", {"Edit", "Paste and Match Style"}, false},
        {"find: nobody", "field", {"Edit", "Find", "Find..."}, false},
        {"spelling: nobody", "field", {"Edit", "Spelling and Grammar", "Check Document Now"}, false},
        {"fonts: nobody", "field", {"Format", "Font", "Show Fonts"}, false},
        {"preferences: nobody", "button", {"Tarnwick", "Preferences"}, false},
        {"new document: nobody", "button", {"File", "New"}, false},
        {"toolbar: nobody", "button", {"View", "Show Toolbar"}, false},
        {"submenu holder", "button", {"Edit", "Find"}, true},
        {"about", "button", {"Tarnwick", "About Tarnwick"}, true},
        {"hide", "button", {"Tarnwick", "Hide Tarnwick"}, true},
        {"hide others: not on this desktop", "button", {"Tarnwick", "Hide Others"}, false},
        {"show all: nothing hidden", "button", {"Tarnwick", "Show All"}, false},
        {"quit", "button", {"Tarnwick", "Quit Tarnwick"}, true},
        {"close the window", "button", {"File", "Close"}, true},
        {"minimize", "button", {"Window", "Minimize"}, true},
        {"zoom", "button", {"Window", "Zoom"}, true},
        {"bring all to front", "button", {"Window", "Bring All To Front"}, true},
        {"help", "button", {"Help", "Tarnwick Help"}, true},
    };
    // Set once; each "field" case clicks the field and selects its three letters again.
    field->setText("abc");
    for (const EnabledCase& c : cases) {
        std::string focus = c.focus;
        if (focus == "field") {
            click(field);
            field->selectAll();
        } else if (focus == "empty") {
            click(other_field);
        } else if (focus == "password") {
            // Typed rather than set, so the password field gets focus and has text to select.
            type(password, "secret");
            password->selectAll();
        } else if (focus == "read_only") {
            click(read_only);
            read_only->selectAll();
        } else {
            button->setFocus(Qt::MouseFocusReason);
        }
        // The case name labels a failure, since all cases run in one test.
        EXPECT_EQ(enabled(c.item), c.enabled) << c.name;
    }
}

TEST_F(ResponderChainTest, TheFirstResponderWithTheOperationRunsItBeforeTheApplication) {
    click(panel_field);
    // Both find items reach the panel's method, as the focused field lies inside the panel.
    ASSERT_TRUE(choose({"Edit", "Find", "Find Next"}));
    ASSERT_TRUE(choose({"Edit", "Find", "Use Selection for Find"}));
    EXPECT_EQ(panel->finds, (QStringList{"Find Next", "Use Selection for Find"}));
    // The panel's own hide comes before the application's.
    ASSERT_TRUE(choose({"Tarnwick", "Hide Tarnwick"}));
    EXPECT_EQ(panel->hides, 1);
    // The panel's hide ran instead of the application's, so the window stayed visible.
    EXPECT_TRUE(window.isVisible());
    // Outside the panel the find items have nobody again.
    click(field);
    // With focus outside the panel, nothing in the chain has performFindPanelAction.
    EXPECT_FALSE(enabled({"Edit", "Find", "Find Next"}));
}

TEST_F(ResponderChainTest, ShortcutsGoAlongTheChainAndDisabledOnesDoNothing) {
    click(panel_field);
    // Ctrl+F is shared by three items; only "Find..." has someone to run it.
    QTest::keyClick(panel_field, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(panel->finds, (QStringList{"Find..."}));

    click(field);
    QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
    // Outside the panel all three Ctrl+F items are disabled, so the key press changes nothing.
    EXPECT_EQ(panel->finds, (QStringList{"Find..."}));
    EXPECT_EQ(terminations, 0);
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    // Ctrl+Q reaches the application from the plain field and calls the counting terminator.
    EXPECT_EQ(terminations, 1);
}

TEST_F(ResponderChainTest, ASharedShortcutRunsTheFirstEnabledItemInMenuOrder) {
    auto* substituting = new SubstitutingPanel;
    auto* substituting_field = new QLineEdit(substituting);
    // Added through the central layout, which reparents it; focusing its field brings both panel
    // classes' methods into reach.
    window.centralWidget()->layout()->addWidget(substituting);
    click(substituting_field);
    // Find comes before Substitutions in the Edit menu, so each shared key runs the find item:
    // Ctrl+F Find..., Ctrl+G Find Next, Ctrl+Shift+G Find Previous.
    QTest::keyClick(substituting_field, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(substituting_field, Qt::Key_G, Qt::ControlModifier);
    QTest::keyClick(substituting_field, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(substituting->finds, (QStringList{"Find...", "Find Next", "Find Previous"}));
    EXPECT_TRUE(substituting->substitutions.isEmpty());
    // From the menu each item still runs its own action.
    ASSERT_TRUE(choose({"Edit", "Substitutions", "Smart Copy/Paste"}));
    EXPECT_EQ(substituting->substitutions, (QStringList{"Smart Copy/Paste"}));
}

TEST_F(ResponderChainTest, QuitEndsTheApplication) {
    ASSERT_TRUE(choose({"Tarnwick", "Quit Tarnwick"}));
    EXPECT_EQ(terminations, 1);
}

TEST_F(ResponderChainTest, HideHidesTheWindowsAndShowAllBringsThemBack) {
    ASSERT_TRUE(choose({"Tarnwick", "Hide Tarnwick"}));
    EXPECT_FALSE(window.isVisible());
    // The menu bar went with its window; the status menu reaches the
    // application the same way, through the chain.
    ASSERT_TRUE(ResponderChain::validate("unhideAllApplications"));
    // Sent with no sender; true means something in the chain ran the action.
    ASSERT_TRUE(ResponderChain::send("unhideAllApplications", nullptr));
    EXPECT_TRUE(window.isVisible());
    // Nothing is hidden any more, so Show All has nobody to run it.
    EXPECT_FALSE(ResponderChain::validate("unhideAllApplications"));
}

TEST_F(ResponderChainTest, ZoomAndMinimizeActOnTheActiveWindow) {
    ASSERT_TRUE(choose({"Window", "Zoom"}));
    EXPECT_TRUE(window.isMaximized());
    // Zoom toggles: the second choice restores the window.
    ASSERT_TRUE(choose({"Window", "Zoom"}));
    EXPECT_FALSE(window.isMaximized());
    ASSERT_TRUE(choose({"Window", "Minimize"}));
    EXPECT_TRUE(window.isMinimized());
}

TEST_F(ResponderChainTest, CloseClosesTheActiveWindow) {
    QWidget second;
    second.setWindowTitle("Second");
    second.show();
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    // The shortcut works in every window of the application.
    QTest::keyClick(&second, Qt::Key_W, Qt::ControlModifier);
    // Only the active window closes; the main window stays.
    EXPECT_FALSE(second.isVisible());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ResponderChainTest, TheWindowMenuListsTheWindowsAndBringsTheChosenOneToTheFront) {
    QWidget second;
    second.setWindowTitle("Second");
    second.resize(200, 100);
    second.show();
    // The main window is made active again so the Window menu checks it as the current one.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QMenu* menu = menu_test::open_menu(bar, {"Window"});
    ASSERT_NE(menu, nullptr);
    // The menu lists each window by its title and checks the active one.
    QAction* own = menu_test::find_action(menu->actions(), "Tarnwick");
    QAction* listed = menu_test::find_action(menu->actions(), "Second");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(listed, nullptr);
    EXPECT_TRUE(own->isChecked());
    EXPECT_FALSE(listed->isChecked());
    menu_test::close_menus();
    // Choosing a listed window makes it active.
    ASSERT_TRUE(choose({"Window", "Second"}));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&second));
}

}  // namespace

#include "responder_chain_test.moc"
