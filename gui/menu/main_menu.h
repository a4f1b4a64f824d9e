#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/menu/menu.h"

// The application's standard main menu as a model: the application menu,
// File, Edit, Format, View, Window and Help, every item with the standard
// action of the desktop's responders (nothing here calls into the program),
// and the three menus the application itself looks after: its windows menu,
// help menu and services menu.
class MainMenu {
public:
    // Adds items to the menu it is given.
    using Filler = std::function<void(Menu&)>;

    // The whole main menu for the application called `name` (the bundle's
    // CFBundleName), built in its fixed order.
    explicit MainMenu(const std::string& name);

    const Menu& menu() const { return *main_menu_; }
    const std::shared_ptr<Menu>& windows_menu() const { return windows_menu_; }
    const std::shared_ptr<Menu>& help_menu() const { return help_menu_; }
    const std::shared_ptr<Menu>& services_menu() const { return services_menu_; }

private:
    // A menu with that title, filled by `filler`, wrapped in an item of the
    // same title with no action and no key equivalent.
    static MenuItem create_menu(const std::string& title, const Filler& filler);
    // create_menu, then the item is appended to the main menu.
    MenuItem& add_menu(const std::string& title, const Filler& filler);

    void fill_application_menu(Menu& menu, const std::string& name);
    static void fill_file_menu(Menu& menu);
    static void fill_edit_menu(Menu& menu);
    static void fill_find_menu(Menu& menu);
    static void fill_spelling_menu(Menu& menu);
    static void fill_substitutions_menu(Menu& menu);
    static void fill_transformations_menu(Menu& menu);
    static void fill_speech_menu(Menu& menu);
    static void fill_font_menu(Menu& menu);
    static void fill_text_menu(Menu& menu);
    static void fill_view_menu(Menu& menu);
    static void fill_window_menu(Menu& menu);
    static void fill_help_menu(Menu& menu, const std::string& name);

    std::shared_ptr<Menu> main_menu_;
    std::shared_ptr<Menu> windows_menu_;
    std::shared_ptr<Menu> help_menu_;
    std::shared_ptr<Menu> services_menu_;
};
