#pragma once

#include <QKeySequence>
#include <QMenuBar>
#include <map>

#include "gui/menu/main_menu.h"

class QAction;
class QMenu;

// The main menu as the user sees it: a menu bar built from the menu model,
// one action per item with the item's shortcut, each sending the item's
// action along the responder chain. Whenever a menu opens, and before a key
// press is matched against the shortcuts, every item is enabled exactly when
// the chain has a target for its action that can run it now; items with a
// submenu are always enabled, items with no action never are.
// The Window menu also lists the application's visible windows below its
// own items; choosing one brings that window to the front. A shortcut that
// several enabled items share runs the first of them in menu order.
class MainMenuBar : public QMenuBar {
    Q_OBJECT

public:
    explicit MainMenuBar(const MainMenu& model, QWidget* parent = nullptr);
    ~MainMenuBar() override;

    // Makes this the menu bar of `window`, which takes it over: a
    // QMainWindow's menu bar, the top of another window's layout, or the
    // top strip of a window without a layout (NavigatingTabView makes room
    // for it below).
    void install_on(QWidget* window);

    // The menus the application looks after, as built from the model.
    QMenu* windows_menu() const { return windows_menu_; }
    QMenu* help_menu() const { return help_menu_; }
    QMenu* services_menu() const { return services_menu_; }

    // Enables every item as the responder chain says it is now.
    void validate_items();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(QMenu* menu, const Menu& model);
    static void validate(QMenu* menu);
    void list_windows();
    // The first enabled item in menu order whose shortcut that is.
    QAction* first_enabled_holder(const QKeySequence& shortcut) const;

    std::map<const Menu*, QMenu*> menus_;
    QMenu* windows_menu_ = nullptr;
    QMenu* help_menu_ = nullptr;
    QMenu* services_menu_ = nullptr;
    QList<QAction*> window_items_;
    // Every item with an action, in menu order (submenus where they stand).
    QList<QAction*> items_in_order_;
};
