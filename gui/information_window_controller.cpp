/*
 * Shows a bundled HTML guide as a sheet on a parent window, unless the preferences already hold a
 * true value under the guide's key. The constructor checks that key first and returns with nothing
 * loaded when it is set. Otherwise it loads the interface file, fetches the text view and check
 * box outlets, fills them in awake_from_nib and starts the sheet in window_did_load. got_it is the
 * confirming action: it stores the choice when the box was offered and ticked, ends the sheet and
 * closes the window.
 */
#include "gui/information_window_controller.h"

#include <QCheckBox>
#include <QTextBrowser>
#include <QUrl>

#include "gui/interface_loader.h"
#include "gui/sheet.h"
#include "platform/bundle/bundle.h"
#include "platform/defaults/preferences.h"

InformationWindowController::InformationWindowController(std::string file, QWidget* parent_window, std::string title,
                                                         bool show_again)
    : file_(std::move(file)) {
    // A remembered choice returns here, leaving show_again_ false, title_ empty and window_ null,
    // so window() reports that nothing was loaded.
    if (_dont_show()) return;
    show_again_ = show_again;
    title_ = std::move(title);
    parent_window_ = parent_window;
    // The sheet gets the parent's top-level window as its parent rather than the parent widget
    // itself, and this controller receives its actions.
    window_ = InterfaceLoader::load("InformationWindow", this, parent_window ? parent_window->window() : nullptr);
    text_view_ = InterfaceLoader::outlet<QTextBrowser>(window_, "text_view");
    dont_show_ = InterfaceLoader::outlet<QCheckBox>(window_, "dont_show");
    awake_from_nib();
    window_did_load();
}

InformationWindowController::~InformationWindowController() {
    // The sheet belongs to this controller; the parent window only carries it.
    delete window_.data();
}

void InformationWindowController::awake_from_nib() {
    // A guide that is missing or unreadable leaves the text the interface
    // file gives; the sheet is shown all the same.
    if (auto path = platform::Bundle::main().resource_path(file_, "html")) {
        text_view_->setSource(QUrl::fromLocalFile(QString::fromStdString(*path)));
    }
    dont_show_->setVisible(show_again_);
    window_->setWindowTitle(QString::fromStdString(title_));
}

void InformationWindowController::window_did_load() {
    window_->hide();
    Sheet::begin(parent_window_, window_);
}

void InformationWindowController::got_it(QObject*) {
    // The box counts only when it was offered; an unticked box stores nothing, so the guide shows
    // again on the next run.
    if (show_again_ && dont_show_->isChecked()) platform::Preferences::write(_persistance_symbol(), true);
    Sheet::end(parent_window_, window_);
    // window_ is a QPointer, so a window already destroyed while the sheet ended is not touched.
    if (window_) window_->close();
}

std::string InformationWindowController::_persistance_symbol() const {
    // For the file "welcome" this gives the key "information-window-welcome".
    return "information-window-" + file_;
}

bool InformationWindowController::_dont_show() const {
    return platform::Preferences::read(_persistance_symbol()).truthy();
}
