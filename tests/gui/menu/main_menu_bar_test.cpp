/*
 * Builds MainMenuBar widgets from the MainMenu model and checks what a desktop user gets: each
 * item's shortcut, derived from its key equivalent and modifier mask; items sharing a key
 * equivalent sharing a shortcut; the seven top menus with their Window, Help and Services
 * submenus; and installing the bar on a QMainWindow or on a plain widget. The helpers flatten the
 * bar into a map from a title path such as "Edit > Find > Find Next" to its QAction, so each check
 * names an item the way a user reaches it.
 */
#include "gui/menu/main_menu_bar.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenu>
#include <QVBoxLayout>
#include <map>

#include "tests/gui/menu/menu_driver.h"
#include "tests/support/screenshot.h"

namespace {

// Every action of the bar, by the path of titles down to it.
void collect(QMenu* menu, const QString& path, std::map<QString, QAction*>& found) {
    // Depth first; separators carry no title and are skipped. Two items with the same path would
    // leave only the later one in the map.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        QString here = path + " > " + action->text();
        found[here] = action;
        if (action->menu()) collect(action->menu(), here, found);
    }
}

std::map<QString, QAction*> actions_of(QMenuBar& bar) {
    std::map<QString, QAction*> found;
    // Every top-level action is taken to hold a menu, and its title starts the path.
    for (QAction* top : bar.actions()) collect(top->menu(), top->text(), found);
    return found;
}

struct ShortcutCase {
    const char* path;
    const char* shortcut;  // empty: none
};

TEST(MainMenuBarTest, KeyEquivalentsBecomeTheDesktopsShortcuts) {
    MainMenuBar bar{MainMenu("Tarnwick")};
    auto actions = actions_of(bar);
    // Command becomes Ctrl, Option becomes Alt, Control becomes Meta, and an upper-case letter
    // adds Shift. So key "H" with Command and Option gives Ctrl+Alt+Shift+H, and "c" with Command
    // and Control gives Ctrl+Meta+C. Punctuation keeps its character without Shift, as ":" gives
    // Ctrl+:. Items without a key equivalent get an empty sequence.
    const ShortcutCase cases[] = {
        {"Tarnwick > About Tarnwick", ""},
        {"Tarnwick > Preferences", "Ctrl+,"},
        {"Tarnwick > Hide Tarnwick", "Ctrl+H"},
        {"Tarnwick > Hide Others", "Ctrl+Alt+Shift+H"},
        {"Tarnwick > Quit Tarnwick", "Ctrl+Q"},
        {"File > Page Setup…", "Ctrl+Shift+P"},
        {"File > Print…", "Ctrl+P"},
        {"Edit > Undo", "Ctrl+Z"},
        {"Edit > Redo", "Ctrl+Shift+Z"},
        {"Edit > Copy", "Ctrl+C"},
        {"Edit > Paste and Match Style", "Ctrl+Alt+Shift+V"},
        {"Edit > Delete", ""},
        {"Edit > Find > Find...", "Ctrl+F"},
        {"Edit > Find > Find Previous", "Ctrl+Shift+G"},
        {"Edit > Spelling and Grammar > Show Spelling and Grammar", "Ctrl+:"},
        {"Edit > Spelling and Grammar > Check Document Now", "Ctrl+;"},
        {"Edit > Substitutions > Show Substitutions", "Ctrl+F"},
        {"Edit > Substitutions > Smart Copy/Paste", "Ctrl+F"},
        {"Edit > Substitutions > Smart Quotes", "Ctrl+G"},
        {"Edit > Substitutions > Smart Links", "Ctrl+Shift+G"},
        {"Format > Font > Show Fonts", "Ctrl+T"},
        {"Format > Font > Bigger", "Ctrl++"},
        {"Format > Font > Smaller", "Ctrl+-"},
        {"Format > Text > Align Left", "Ctrl+{"},
        {"Format > Text > Center", "Ctrl+|"},
        {"Format > Text > Align Right", "Ctrl+}"},
        {"Format > Text > Copy Ruler", "Ctrl+Meta+C"},
        {"Format > Text > Paste Ruler", "Ctrl+Meta+V"},
        {"View > Show Toolbar", "Ctrl+Alt+T"},
        {"Window > Minimize", "Ctrl+M"},
        {"Window > Zoom", ""},
        {"Help > Tarnwick Help", "Ctrl+?"},
    };
    for (const ShortcutCase& c : cases) {
        // Stops at a missing path, since indexing the map below would otherwise insert a null
        // action and dereference it.
        ASSERT_TRUE(actions.count(c.path)) << c.path;
        // Parsed in the portable form, so the expected strings don't depend on the platform's
        // native key names.
        EXPECT_EQ(actions[c.path]->shortcut(), QKeySequence::fromString(c.shortcut, QKeySequence::PortableText))
            << c.path << " has " << actions[c.path]->shortcut().toString().toStdString();
        // An application-wide context lets a shortcut fire in any window of the application, not
        // only the one holding the bar.
        EXPECT_EQ(actions[c.path]->shortcutContext(), Qt::ApplicationShortcut) << c.path;
    }
}

TEST(MainMenuBarTest, ItemsSharingAKeyEquivalentKeepTheSameShortcut) {
    MainMenuBar bar{MainMenu("Tarnwick")};
    auto actions = actions_of(bar);
    auto shortcut = [&](const char* path) { return actions.at(path)->shortcut(); };
    // Show Substitutions and Smart Copy/Paste have "f" with Command like Find..., so all three are
    // Ctrl+F. Show Fonts and Show Toolbar share "t", but Show Toolbar adds Option, so their
    // shortcuts differ.
    EXPECT_EQ(shortcut("Edit > Find > Find..."), shortcut("Edit > Substitutions > Show Substitutions"));
    EXPECT_EQ(shortcut("Edit > Find > Find..."), shortcut("Edit > Substitutions > Smart Copy/Paste"));
    EXPECT_EQ(shortcut("Edit > Find > Find Next"), shortcut("Edit > Substitutions > Smart Quotes"));
    EXPECT_EQ(shortcut("Edit > Find > Find Previous"), shortcut("Edit > Substitutions > Smart Links"));
    EXPECT_NE(shortcut("Format > Font > Show Fonts"), shortcut("View > Show Toolbar"));
    EXPECT_NE(shortcut("Edit > Copy"), shortcut("Format > Text > Copy Ruler"));
    EXPECT_NE(shortcut("Edit > Paste"), shortcut("Format > Text > Paste Ruler"));
}

TEST(MainMenuBarTest, TheMenusOfTheApplicationAreTheWindowHelpAndServicesSubmenus) {
    MainMenuBar bar{MainMenu("Tarnwick")};
    QStringList titles;
    for (QAction* top : bar.actions()) titles << top->text();
    EXPECT_EQ(titles, (QStringList{"Tarnwick", "File", "Edit", "Format", "View", "Window", "Help"}));
    // Indexes 5 and 6 follow the order of titles checked just above.
    EXPECT_EQ(bar.windows_menu(), bar.actions()[5]->menu());
    EXPECT_EQ(bar.help_menu(), bar.actions()[6]->menu());
    QAction* services = menu_test::find_action(bar.actions()[0]->menu()->actions(), "Services");
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(bar.services_menu(), services->menu());
    EXPECT_TRUE(bar.services_menu()->actions().isEmpty());
}

TEST(MainMenuBarTest, InstalledAsTheMenuBarOfAMainWindowOrAtTheTopOfAnotherWindow) {
    QMainWindow main_window;
    // Created on the heap and left to the window once installed, as Qt deletes child widgets with
    // their parent.
    auto* bar = new MainMenuBar(MainMenu("Tarnwick"));
    bar->install_on(&main_window);
    EXPECT_EQ(main_window.menuBar(), bar);

    QWidget plain;
    // A widget that is not a QMainWindow takes the bar through its layout, so the layout exists
    // before install_on.
    auto* layout = new QVBoxLayout(&plain);
    auto* bar2 = new MainMenuBar(MainMenu("Tarnwick"));
    bar2->install_on(&plain);
    EXPECT_EQ(layout->menuBar(), bar2);
    EXPECT_EQ(bar2->parentWidget(), &plain);

    // Only the main window is shown and captured; the plain widget never appears.
    main_window.resize(480, 240);
    main_window.show();
    EXPECT_TRUE(testing_support::save_screenshot(&main_window, "main_menu"));
}

}  // namespace
