#include "gui/menu/menu_item_action.h"

#include <QShortcutEvent>

MenuItemAction::MenuItemAction(const QString& title, FirstHolder first_holder, QObject* parent)
    : QAction(title, parent), first_holder_(std::move(first_holder)) {}

bool MenuItemAction::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        auto* shortcut = static_cast<QShortcutEvent*>(event);
        if (shortcut->isAmbiguous()) {
            // Every holder of the shortcut hears of the key; only the first
            // runs.
            if (first_holder_ && first_holder_(shortcut->key()) == this) activate(QAction::Trigger);
            return true;
        }
    }
    return QAction::event(event);
}
