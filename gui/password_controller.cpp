#include "gui/password_controller.h"

#include <string.h>

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstdio>
#include <memory>

#include "core/system_tools/tw_system_tools.h"
#include "gui/alert.h"
#include "gui/interface_loader.h"
#include "gui/shakable.h"
#include "gui/sheet.h"
#include "lib/localizer.h"

namespace {

// A copy of the password that is wiped when the last holder lets it go.
struct HeldPassword {
    std::string text;
    ~HeldPassword() { explicit_bzero(text.data(), text.size()); }
};

PasswordController::Block writing(const char* line) {
    return [line] {
        std::puts(line);
        std::fflush(stdout);
    };
}

}  // namespace

PasswordController::PasswordController() = default;

PasswordController& PasswordController::shared() {
    // Never destroyed: its window may outlive any owner we could give it.
    static PasswordController* instance = new PasswordController;
    return *instance;
}

void PasswordController::show_in_sheet_for_window(QWidget* window, Block cancel_block, Block success_block) {
    shared().show_sheet(window, std::move(cancel_block), std::move(success_block));
}

QDialog* PasswordController::window() {
    if (!window_) {
        QWidget* loaded = InterfaceLoader::load(WindowNibName, this);
        window_ = qobject_cast<QDialog*>(loaded);
        if (!window_) {
            delete loaded;
            throw std::runtime_error("the interface file Password is not a dialog");
        }
        password_field_ = InterfaceLoader::outlet<QLineEdit>(window_, "password_field");
        window_did_load();
    }
    return window_;
}

void PasswordController::window_did_load() {
    // Escape or the window's close button count as Cancel, so the caller
    // always hears how the sheet ended.
    connect(window_, &QDialog::rejected, this, [this] {
        if (parent_window_ || cancel_block_) cancel(nullptr);
    });
}

bool PasswordController::eventFilter(QObject* watched, QEvent* event) {
    // While the answer is awaited the sheet cannot be dismissed, as its
    // disabled Cancel button says.
    if (checking_ && watched == window_) {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
    }
    return QObject::eventFilter(watched, event);
}

void PasswordController::show_sheet(QWidget* window, Block cancel_block, Block success_block) {
    _set_blocks(std::move(cancel_block), std::move(success_block));
    parent_window_ = window;
    ++shows_;
    Sheet::begin(window, this->window());
    password_field_->setFocus();
}

void PasswordController::_set_blocks(Block cancel_block, Block success_block) {
    cancel_block_ = cancel_block ? std::move(cancel_block) : writing("Cancelled");
    success_block_ = success_block ? std::move(success_block) : writing("Success");
}

void PasswordController::set_password(QObject*) {
    // One check per OK: another OK waits for the answer (the button is off
    // meanwhile; this holds for any other way in too).
    if (checking_) return;
    auto password = std::make_shared<HeldPassword>();
    password->text = password_field_->text().toStdString();
    _set_checking(true);
    const unsigned check = ++checks_;
    QPointer<PasswordController> self(this);
    TWSystemTools::isPasswordValid_completionHandler(password->text, [self, check, password](bool valid) {
        if (self) self->_password_checked(check, password->text, valid);
    });
}

void PasswordController::_password_checked(unsigned check, const std::string& password, bool valid) {
    // The sheet ended meanwhile: the answer is about nothing shown.
    if (check != checks_ || !checking_) return;
    _set_checking(false);
    if (!valid) {
        Shakable::shake(window_);
        // The typed text stays, selected, so that typing again replaces it.
        password_field_->setFocus(Qt::OtherFocusReason);
        password_field_->selectAll();
        return;
    }
    TWSystemTools::setPasswordToKeychain(password);
    auto stored = TWSystemTools::passwordFromKeychain();
    bool confirmed = stored && *stored == password;
    if (stored) explicit_bzero(stored->data(), stored->size());
    if (confirmed) {
        _success();
        return;
    }
    _show_keychain_alert();
}

void PasswordController::_set_checking(bool on) {
    checking_ = on;
    // Watched only meanwhile: the window's own teardown never meets the filter.
    if (on) {
        window_->installEventFilter(this);
    } else {
        window_->removeEventFilter(this);
    }
    for (QAbstractButton* button : window_->findChildren<QAbstractButton*>()) button->setEnabled(!on);
    password_field_->setReadOnly(on);
}

void PasswordController::_show_keychain_alert() {
    if (auto error = TWSystemTools::keychainError()) {
        Alert::from_error(error->description).run_modal();
        return;
    }
    // The read-back found no item, or an older one, without an error.
    Alert(_("Your password could not be stored."), _("Check that your desktop's keyring is unlocked, then try again."),
          _("OK"), {}, {}, Alert::Style::critical)
        .run_modal();
}

void PasswordController::cancel(QObject*) {
    _finish(cancel_block_);
}

void PasswordController::_success() {
    _finish(success_block_);
}

void PasswordController::_finish(const Block& block) {
    // An answer still to come belongs to the show that ends here.
    ++checks_;
    if (checking_) _set_checking(false);
    Sheet::end(parent_window_, window_);
    unsigned show = shows_;
    Block run = block;
    struct CleanUp {
        PasswordController* controller;
        unsigned show;
        ~CleanUp() {
            if (controller->shows_ == show) controller->_clean_up();
        }
    } clean_up{this, show};
    if (run) run();
}

void PasswordController::_clean_up() {
    if (password_field_) password_field_->clear();
    parent_window_ = nullptr;
    cancel_block_ = nullptr;
    success_block_ = nullptr;
}
