#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <map>

// The tab view of the main window. The program chooses its tab, so it shows
// no tab bar; selecting a tab by its identifier gives the tab view the size
// registered for that identifier, fits its window around it without moving
// the window's top-left corner, and takes the title registered for it.
//
// A tab item's identifier is the dynamic property "identifier" of its page
// in the interface file.
//
// Once a tab has been selected by its identifier, the window follows that
// tab's content: when what the tab shows needs another size (a view in it
// hidden or shown), the window is fitted again as at the selection. A hidden
// window lays nothing out, so it is fitted again when it is shown.
class NavigatingTabView : public QTabWidget {
    Q_OBJECT

public:
    static constexpr const char* IdentifierProperty = "identifier";

    explicit NavigatingTabView(QWidget* parent = nullptr);

    const std::map<QString, QString>& title_identifiers() const { return title_identifiers_; }
    const std::map<QString, QSize>& sizes_identifiers() const { return sizes_identifiers_; }

    void setWindowTitle_forIdentifier(const QString& title, const QString& identifier);
    void setSize_forIdentifier(const QSize& size, const QString& identifier);

    // The first page, in tab order, whose identifier equals `identifier`;
    // null when there is none.
    QWidget* tabViewItemWithIdentifier(const QString& identifier) const;
    // Resizes and retitles the window, then shows that tab. The tab view
    // gets the registered size, or the tab's minimum size where that is
    // larger. An identifier without a registered size leaves the window's
    // size alone; one that no tab has selects nothing.
    void selectTabViewItemWithIdentifier(const QString& identifier);

    // Shows `view` as the whole content of the tab item `item`. The view
    // shown before is taken out of the item and left to whoever owns it.
    static void setView_forTabViewItem(QWidget* view, QWidget* item);

protected:
    void tabInserted(int index) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives the tab view the size registered for `identifier` (or `item`'s
    // minimum size where larger) and fits the window around it.
    void _fit_window(const QString& identifier, QWidget* item);
    void _refit_selected();

    std::map<QString, QString> title_identifiers_;
    std::map<QString, QSize> sizes_identifiers_;
    // The tab last selected by its identifier; its content is followed.
    QPointer<QWidget> selected_;
};
