#include "gui/menu/main_menu_bar.h"

#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>

#include "gui/menu/application_responder.h"
#include "gui/menu/key_equivalent.h"
#include "gui/menu/menu_item_action.h"
#include "gui/menu/responder_chain.h"

namespace {

constexpr const char* kActionProperty = "action";

}  // namespace

MainMenuBar::MainMenuBar(const MainMenu& model, QWidget* parent) : QMenuBar(parent) {
    setObjectName(QStringLiteral("main_menu"));
    setNativeMenuBar(false);
    for (const MenuItem& item : model.menu().items()) {
        if (!item.submenu) continue;
        QMenu* menu = addMenu(QString::fromStdString(item.title));
        fill(menu, *item.submenu);
        menus_[item.submenu.get()] = menu;
    }
    windows_menu_ = menus_.at(model.windows_menu().get());
    help_menu_ = menus_.at(model.help_menu().get());
    services_menu_ = menus_.at(model.services_menu().get());
    connect(windows_menu_, &QMenu::aboutToShow, this, &MainMenuBar::list_windows);
    // Key presses are matched against the shortcuts right after the focused
    // widget has seen them as a shortcut override: the items' states must be
    // right by then.
    qApp->installEventFilter(this);
}

MainMenuBar::~MainMenuBar() {
    if (qApp) qApp->removeEventFilter(this);
}

void MainMenuBar::install_on(QWidget* window) {
    if (auto* main_window = qobject_cast<QMainWindow*>(window)) {
        main_window->setMenuBar(this);
    } else if (window->layout()) {
        setParent(window);
        window->layout()->setMenuBar(this);
    } else {
        // A window whose content is placed by hand (a tab view) leaves the
        // room at its top to its menu bar.
        setParent(window);
        setGeometry(0, 0, window->width(), sizeHint().height());
        show();
    }
}

void MainMenuBar::fill(QMenu* menu, const Menu& model) {
    menu->setTitle(QString::fromStdString(model.title()));
    for (const MenuItem& item : model.items()) {
        if (item.is_separator) {
            menu->addSeparator();
            continue;
        }
        QString title = QString::fromStdString(item.title);
        if (item.submenu) {
            QMenu* submenu = menu->addMenu(title);
            fill(submenu, *item.submenu);
            submenu->setTitle(title);
            menus_[item.submenu.get()] = submenu;
            continue;
        }
        auto* action = new MenuItemAction(
            title, [this](const QKeySequence& shortcut) { return first_enabled_holder(shortcut); }, menu);
        menu->addAction(action);
        items_in_order_ << action;
        std::string name = item.action;
        action->setProperty(kActionProperty, QString::fromStdString(name));
        action->setShortcut(KeyEquivalent::shortcut(item.key_equivalent, item.key_equivalent_modifier_mask));
        // Like the desktop's menu bar, the shortcuts work in every window of
        // the application, sheets and dialogs included.
        action->setShortcutContext(Qt::ApplicationShortcut);
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, [name, action] { ResponderChain::send(name, action); });
    }
    connect(menu, &QMenu::aboutToShow, menu, [menu] { validate(menu); });
}

void MainMenuBar::validate(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->menu()) continue;
        QVariant name = action->property(kActionProperty);
        // The Window menu's list of windows carries no action of its own.
        if (!name.isValid()) continue;
        action->setEnabled(ResponderChain::validate(name.toString().toStdString()));
    }
}

void MainMenuBar::validate_items() {
    for (const auto& [model, menu] : menus_) validate(menu);
}

bool MainMenuBar::eventFilter(QObject* watched, QEvent* event) {
    // This filter sees every event of the application: the calls posted by
    // the bus (thousands a second in a crowd of phones) and timers are
    // nothing a menu bar acts on, and are let through at once.
    const QEvent::Type type = event->type();
    if (type == QEvent::MetaCall || type == QEvent::Timer) return false;
    if (type == QEvent::ShortcutOverride) validate_items();
    return QMenuBar::eventFilter(watched, event);
}

void MainMenuBar::list_windows() {
    for (QAction* item : std::as_const(window_items_)) {
        windows_menu_->removeAction(item);
        item->deleteLater();
    }
    window_items_.clear();
    QWidget* active = QApplication::activeWindow();
    for (QWidget* window : ApplicationResponder::windows()) {
        if (!window->isVisible() || window->windowTitle().isEmpty()) continue;
        if (window_items_.isEmpty()) window_items_ << windows_menu_->addSeparator();
        QAction* item = windows_menu_->addAction(window->windowTitle());
        item->setCheckable(true);
        item->setChecked(window == active);
        QPointer<QWidget> target(window);
        connect(item, &QAction::triggered, this, [target] {
            if (!target) return;
            target->show();
            target->raise();
            target->activateWindow();
        });
        window_items_ << item;
    }
}

QAction* MainMenuBar::first_enabled_holder(const QKeySequence& shortcut) const {
    for (QAction* item : items_in_order_)
        if (item->isEnabled() && item->shortcut() == shortcut) return item;
    return nullptr;
}
