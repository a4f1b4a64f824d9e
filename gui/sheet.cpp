/*
 * Shows a widget as a dialog of its parent's top-level window, window-modal there or
 * application-modal without a parent, and hides it again. attached finds such a dialog by scanning
 * that window's direct children.
 */
#include "gui/sheet.h"

#include <QWidget>

void Sheet::begin(QWidget* parent, QWidget* sheet) {
    if (!sheet) return;
    QWidget* window = parent ? parent->window() : nullptr;
    // The dialog flag goes with the new parent so the widget becomes its own window instead of
    // being embedded in the parent window.
    if (sheet->parentWidget() != window) sheet->setParent(window, Qt::Dialog);
    sheet->setWindowFlag(Qt::Dialog);
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

void Sheet::end(QWidget* parent, QWidget* sheet) {
    if (sheet) sheet->hide();
    if (parent) parent->window()->activateWindow();
}

QWidget* Sheet::attached(QWidget* window) {
    if (!window) return nullptr;
    window = window->window();
    for (QObject* child : window->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // The first match in child order is returned, even if more than one is visible.
        if (widget && widget->isWindow() && widget->isVisible() && widget->windowModality() == Qt::WindowModal)
            return widget;
    }
    return nullptr;
}
