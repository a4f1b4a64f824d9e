#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTest>

// Drives a menu bar as a user does: clicks a menu's title, then the items
// down a path of titles, each click on the place where the item is drawn.
namespace menu_test {

inline QAction* find_action(const QList<QAction*>& actions, const QString& title) {
    for (QAction* action : actions)
        if (action->text() == title) return action;
    return nullptr;
}

inline void close_menus() {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

// Opens the menus along `path` (top menu first) and answers the last one
// opened; null when a title is missing.
inline QMenu* open_menu(QMenuBar* bar, const QStringList& path) {
    QAction* top = find_action(bar->actions(), path.value(0));
    if (!top) return nullptr;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    if (!menu || !menu->isVisible()) return nullptr;
    for (int i = 1; i < path.size(); ++i) {
        QAction* item = find_action(menu->actions(), path[i]);
        if (!item || !item->menu()) return nullptr;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        // A submenu opens after a short delay, as the pointer may only be
        // passing over its item.
        menu = item->menu();
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) return nullptr;
    }
    return menu;
}

// The item at the end of `path`, as shown by its opened menu (which is left
// open); null when missing.
inline QAction* open_item(QMenuBar* bar, QStringList path) {
    QString title = path.takeLast();
    QMenu* menu = open_menu(bar, path);
    return menu ? find_action(menu->actions(), title) : nullptr;
}

// Opens the menus and clicks the item at the end of `path`; answers whether
// the item was there and enabled.
inline bool choose(QMenuBar* bar, QStringList path) {
    QString title = path.takeLast();
    QMenu* menu = open_menu(bar, path);
    QAction* item = menu ? find_action(menu->actions(), title) : nullptr;
    if (!item || !item->isEnabled()) {
        close_menus();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    close_menus();
    return true;
}

}  // namespace menu_test
