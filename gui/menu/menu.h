#pragma once

#include <string>
#include <vector>

#include "gui/menu/menu_item.h"

// A menu of the menu model: a title and its items in order. The model is
// plain data; MainMenuBar turns it into the widgets the user sees.
class Menu {
public:
    explicit Menu(std::string title = {}) : title_(std::move(title)) {}

    const std::string& title() const { return title_; }
    const std::vector<MenuItem>& items() const { return items_; }

    // Appends an item as it is and answers it.
    MenuItem& add_item(MenuItem item) {
        items_.push_back(std::move(item));
        return items_.back();
    }
    // Appends an item with that title, action and key equivalent, with the
    // default modifier (Command) and no submenu, and answers it.
    MenuItem& add_item_with_title(std::string title, std::string action, std::string key_equivalent) {
        MenuItem item;
        item.title = std::move(title);
        item.action = std::move(action);
        item.key_equivalent = std::move(key_equivalent);
        return add_item(std::move(item));
    }
    void add_separator() { items_.push_back(MenuItem::separator_item()); }

private:
    std::string title_;
    std::vector<MenuItem> items_;
};
