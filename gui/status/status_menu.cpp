/*
 * Keeps each item's enabled look and check mark in step with the menu: update_item takes the
 * enabled state from the item's action when automatic enabling is on, or from the item's own flag
 * when it is off, and reads any state reader. It runs when an item is added, when its flag
 * changes, when the mode changes, and each time the menu is about to show.
 */
#include "gui/status/status_menu.h"

StatusMenu::StatusMenu(QWidget* parent) : QMenu(parent) {
    connect(this, &QMenu::aboutToShow, this, &StatusMenu::update_items);
}

void StatusMenu::set_autoenables_items(bool on) {
    autoenables_items_ = on;
    update_items();
}

StatusMenuItem* StatusMenu::add_item_with_title(const std::string& title, const std::string& action,
                                                const std::string& key_equivalent) {
    auto* item = new StatusMenuItem(title, action, key_equivalent, this);
    add_item(item);
    return item;
}

void StatusMenu::add_item(StatusMenuItem* item) {
    item->setParent(this);
    addAction(item);
    // The connection's context is the menu, so it ends when the menu is destroyed.
    connect(item, &StatusMenuItem::enabledFlagChanged, this, [this, item] { update_item(item); });
    update_item(item);
}

void StatusMenu::add_separator_item() {
    addSeparator();
}

void StatusMenu::update_items() {
    for (QAction* action : actions()) {
        // Separators and plain QActions are skipped; only StatusMenuItems are updated.
        if (auto* item = qobject_cast<StatusMenuItem*>(action)) update_item(item);
    }
}

void StatusMenu::update_item(StatusMenuItem* item) const {
    item->setEnabled(autoenables_items_ ? item->has_valid_action() : item->enabled_flag());
    if (const auto& read = item->state_reader()) item->set_state(read());
}
