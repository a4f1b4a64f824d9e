#pragma once

#include <QAction>
#include <QKeySequence>
#include <functional>

// The action of one main-menu item. When several enabled items share a
// shortcut, the key goes to the first of them in menu order, as menu bars
// have always done it, instead of to none of them.
class MenuItemAction : public QAction {
    Q_OBJECT

public:
    // Answers the first enabled item in menu order with that shortcut.
    using FirstHolder = std::function<QAction*(const QKeySequence& shortcut)>;

    MenuItemAction(const QString& title, FirstHolder first_holder, QObject* parent);

protected:
    bool event(QEvent* event) override;

private:
    FirstHolder first_holder_;
};
