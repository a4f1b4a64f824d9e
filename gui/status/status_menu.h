#pragma once

#include <QMenu>
#include <string>
#include <vector>

#include "gui/status/status_menu_item.h"

// The menu behind the status icon. With automatic enabling on (the default)
// an item shows enabled only when it has an action that its target answers;
// with it off, each item's own flag holds. What items show is decided again
// each time the menu opens, so operations added to a target later count, and
// check marks that mirror a state outside the menu are read again.
class StatusMenu : public QMenu {
    Q_OBJECT

public:
    explicit StatusMenu(QWidget* parent = nullptr);

    bool autoenables_items() const { return autoenables_items_; }
    void set_autoenables_items(bool on);

    // Appends a new item and answers it; the menu owns it.
    StatusMenuItem* add_item_with_title(const std::string& title, const std::string& action,
                                        const std::string& key_equivalent);
    // Appends an item made elsewhere; the menu takes it.
    void add_item(StatusMenuItem* item);
    void add_separator_item();

    // Every entry in order; a separator is a QAction whose isSeparator() is true.
    QList<QAction*> item_list() const { return actions(); }
    // Decides again what each item shows.
    void update_items();

private:
    void update_item(StatusMenuItem* item) const;

    bool autoenables_items_ = true;
};
