#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <string>

class QCheckBox;
class QTextBrowser;
class QWidget;

// A guide from the bundle (Resources/<file>.html) shown as a sheet on a
// parent window, closed by its one confirming button. With `show_again` it
// offers a "don't show again" check box; confirming with it ticked stores
// true under "information-window-<file>" in the preferences, and from then on
// the guide is not shown again: such a controller stays blank.
class InformationWindowController : public QObject {
    Q_OBJECT

public:
    InformationWindowController(std::string file, QWidget* parent_window, std::string title = "Information",
                                bool show_again = false);
    ~InformationWindowController() override;

    const std::string& file() const { return file_; }
    bool show_again() const { return show_again_; }
    const std::string& title() const { return title_; }
    QWidget* parent_window() const { return parent_window_; }
    // The sheet's window; null while nothing was loaded (a remembered choice)
    // and after the parent window took it with it.
    QWidget* window() const { return window_; }

    bool _dont_show() const;
    std::string _persistance_symbol() const;

public slots:
    void got_it(QObject* sender);

private:
    void awake_from_nib();
    void window_did_load();

    std::string file_;
    bool show_again_ = false;
    std::string title_;
    QPointer<QWidget> parent_window_;
    QPointer<QWidget> window_;
    QPointer<QTextBrowser> text_view_;
    QPointer<QCheckBox> dont_show_;
};
