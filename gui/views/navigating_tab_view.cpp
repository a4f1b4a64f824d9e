#include "gui/views/navigating_tab_view.h"

#include <QLayout>
#include <QMenuBar>
#include <QTabBar>
#include <QVBoxLayout>

NavigatingTabView::NavigatingTabView(QWidget* parent) : QTabWidget(parent) {
    tabBar()->hide();
}

void NavigatingTabView::setWindowTitle_forIdentifier(const QString& title, const QString& identifier) {
    title_identifiers_[identifier] = title;
}

void NavigatingTabView::setSize_forIdentifier(const QSize& size, const QString& identifier) {
    sizes_identifiers_[identifier] = size;
}

QWidget* NavigatingTabView::tabViewItemWithIdentifier(const QString& identifier) const {
    for (int index = 0; index < count(); ++index) {
        QWidget* item = widget(index);
        if (item->property(IdentifierProperty).toString() == identifier) return item;
    }
    return nullptr;
}

void NavigatingTabView::selectTabViewItemWithIdentifier(const QString& identifier) {
    QWidget* item = tabViewItemWithIdentifier(identifier);
    QWidget* frame = window();
    if (auto title = title_identifiers_.find(identifier); title != title_identifiers_.end())
        frame->setWindowTitle(title->second);
    if (auto registered = sizes_identifiers_.find(identifier); registered != sizes_identifiers_.end()) {
        // A tab whose content needs more room than registered (a larger
        // font, or a desktop style with wider controls) gets that room
        // rather than being cut off.
        QSize size = registered->second;
        if (item) size = size.expandedTo(item->minimumSizeHint());
        // The window's content is exactly the tab view; its title bar is the
        // window manager's, outside that content. Moving back to the old
        // frame corner keeps the left and top edges where they were.
        const QPoint top_left = frame->frameGeometry().topLeft();
        if (frame != this) {
            // The window's menu bar, when it has one, stays above the tabs.
            int top = 0;
            if (auto* bar = frame->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) {
                top = bar->sizeHint().height();
                bar->setGeometry(0, 0, size.width(), top);
            }
            setGeometry(QRect(QPoint(0, top), size));
            frame->setFixedSize(size + QSize(0, top));
            frame->move(top_left);
        } else {
            setFixedSize(size);
        }
    }
    if (item) setCurrentWidget(item);
}

void NavigatingTabView::setView_forTabViewItem(QWidget* view, QWidget* item) {
    if (!item || !view) return;
    QLayout* layout = item->layout();
    if (!layout) {
        layout = new QVBoxLayout(item);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    for (QWidget* shown : item->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (shown == view) continue;
        layout->removeWidget(shown);
        shown->hide();
        shown->setParent(nullptr);
    }
    layout->addWidget(view);
    view->show();
}
