#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

class QDialog;
class QLineEdit;
class QWidget;

// The sheet that asks for the user's login password: it checks the password
// against the user's account, stores it in the keychain, reads it back to be
// sure, and reports success or cancellation through two callables. A wrong
// password shakes the sheet and leaves the typed text selected in the field,
// so that typing replaces it; a keychain failure is shown in an alert. The
// password goes only to TWSystemTools: it is never written out or shown.
//
// The check runs away from the main thread (a wrong password takes the
// system seconds to refuse): meanwhile the sheet stays painted with its
// buttons disabled, its field read-only and Escape and closing ignored, and
// the rest (store, read back, success or shake) runs on the main thread once
// the answer comes, once per OK.
class PasswordController : public QObject {
    Q_OBJECT

public:
    using Block = std::function<void()>;

    static constexpr const char* WindowNibName = "Password";

    // The one instance, made on first use; it lives for the rest of the process.
    static PasswordController& shared();
    // Shows the shared sheet on `window`. A missing callable is replaced by
    // one that writes "Cancelled" or "Success" to standard output.
    static void show_in_sheet_for_window(QWidget* window, Block cancel_block = {}, Block success_block = {});

    // The instance's side of show_in_sheet_for_window.
    void show_sheet(QWidget* window, Block cancel_block = {}, Block success_block = {});

    QWidget* parent_window() const { return parent_window_; }
    const Block& cancel_block() const { return cancel_block_; }
    const Block& success_block() const { return success_block_; }
    // The sheet's window, loaded on first use.
    QDialog* window();
    // A check of the typed password is under way.
    bool checking() const { return checking_; }

public slots:
    void set_password(QObject* sender);
    void cancel(QObject* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PasswordController();

    void window_did_load();
    void _set_blocks(Block cancel_block, Block success_block);
    void _success();
    void _clean_up();
    // Ends the sheet, runs `block`, then cleans up unless the block began a
    // new show meanwhile.
    void _finish(const Block& block);
    void _show_keychain_alert();
    // Waits for the answer with the controls off, or gives them back.
    void _set_checking(bool on);
    // The answer of the check numbered `check` about `password`.
    void _password_checked(unsigned check, const std::string& password, bool valid);

    QPointer<QDialog> window_;
    QPointer<QLineEdit> password_field_;
    QPointer<QWidget> parent_window_;
    Block cancel_block_;
    Block success_block_;
    unsigned shows_ = 0;
    bool checking_ = false;
    // Numbers the checks; the sheet ending drops the answer still to come.
    unsigned checks_ = 0;
};
