#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <ostream>

#include "gui/views/label_with_link.h"

// Lists of names print as text in test failures.
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace gui_test {

// The controls below `root` that a screen reader would announce without a
// name: buttons, fields, spin boxes, text views and links.
inline QStringList controls_without_accessible_name(QWidget* root) {
    QStringList missing;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->objectName().startsWith(QLatin1String("qt_"))) continue;
        bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                       qobject_cast<QTextEdit*>(widget) || qobject_cast<LabelWithLink*>(widget) ||
                       (qobject_cast<QLineEdit*>(widget) && !qobject_cast<QAbstractSpinBox*>(widget->parent()));
        if (!control) continue;
        // What a screen reader announces: the accessible name, else the
        // control's own text or its buddy label's.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty()) missing << widget->objectName();
    }
    return missing;
}

// The names of the widgets below `root` that the Tab key visits, in the
// order it visits them, starting after `root`.
inline QStringList tab_order(QWidget* root) {
    QStringList order;
    for (QWidget* widget = root->nextInFocusChain(); widget && widget != root; widget = widget->nextInFocusChain()) {
        if (!root->isAncestorOf(widget)) continue;
        // Qt's own rule: a widget whose focus goes to a proxy is skipped.
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy() || !widget->isVisibleTo(root) ||
            !widget->isEnabled())
            continue;
        if (widget->objectName().startsWith(QLatin1String("qt_"))) continue;
        order << widget->objectName();
    }
    return order;
}

// Clicks a check box on its box, where the user would.
inline void click_check_box(QAbstractButton* box) {
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

// Runs `act` on the next modal window as soon as the event loop that shows it
// runs (an application-modal dialog blocks the caller until it is dismissed).
inline void when_modal_appears(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, qApp, [act = std::move(act)] {
        if (QWidget* modal = QApplication::activeModalWidget()) act(modal);
    });
}

}  // namespace gui_test
