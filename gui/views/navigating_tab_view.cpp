#include "gui/views/navigating_tab_view.h"

#include <QEvent>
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
    if (auto title = title_identifiers_.find(identifier); title != title_identifiers_.end())
        window()->setWindowTitle(title->second);
    _fit_window(identifier, item);
    if (item) {
        selected_ = item;
        setCurrentWidget(item);
    }
}

void NavigatingTabView::_fit_window(const QString& identifier, QWidget* item) {
    auto registered = sizes_identifiers_.find(identifier);
    if (registered == sizes_identifiers_.end()) return;
    QWidget* frame = window();
    // A tab whose content needs more room than registered (a larger font, a
    // desktop style with wider controls, a view shown in it) gets that room
    // rather than being cut off.
    QSize size = registered->second;
    if (item) size = size.expandedTo(item->minimumSizeHint());
    if (frame == this) {
        setFixedSize(size);
        return;
    }
    // The window's content is exactly the tab view; its title bar is the
    // window manager's, outside that content. Moving back to the old frame
    // corner keeps the left and top edges where they were.
    const QPoint top_left = frame->frameGeometry().topLeft();
    // The window's menu bar, when it has one, stays above the tabs.
    int top = 0;
    if (auto* bar = frame->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        top = bar->sizeHint().height();
        bar->setGeometry(0, 0, size.width(), top);
    }
    setGeometry(QRect(QPoint(0, top), size));
    frame->setFixedSize(size + QSize(0, top));
    frame->move(top_left);
}

void NavigatingTabView::_refit_selected() {
    if (selected_ && selected_ == currentWidget())
        _fit_window(selected_->property(IdentifierProperty).toString(), selected_);
}

void NavigatingTabView::showEvent(QShowEvent* event) {
    QTabWidget::showEvent(event);
    // Sent before the window is mapped: it appears at its fitted size.
    _refit_selected();
}

void NavigatingTabView::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    if (QWidget* item = widget(index)) item->installEventFilter(this);
}

bool NavigatingTabView::eventFilter(QObject* watched, QEvent* event) {
    // A layout request reaches the page after its layout has taken the new
    // content into account, so its minimum size is the new one.
    if (event->type() == QEvent::LayoutRequest && watched == selected_) _refit_selected();
    return QTabWidget::eventFilter(watched, event);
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
