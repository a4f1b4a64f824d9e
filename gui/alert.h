#pragma once

#include <QMessageBox>
#include <functional>
#include <memory>
#include <string>

#include "lib/localizer.h"

// An alert with up to three buttons: the default one (answers 1), the
// alternate one (0) and the other one (-1). A button whose title is empty is
// not shown. Its texts are shown as plain text (they may quote a phone's
// name or a service's error). Run application-modal it blocks until dismissed; begun as a
// sheet on a window it calls back with the answer instead.
class Alert {
public:
    enum class Style { warning, informational, critical };

    static constexpr int DefaultReturn = 1;
    static constexpr int AlternateReturn = 0;
    static constexpr int OtherReturn = -1;

    Alert(std::string message, std::string informative = {}, std::string default_title = _("OK"),
          std::string alternate_title = {}, std::string other_title = {}, Style style = Style::warning);

    // An alert that shows the text of an error (through the string table),
    // with one button "OK".
    static Alert from_error(const std::string& description);

    // The message box of this alert, not yet shown.
    std::unique_ptr<QMessageBox> make_box(QWidget* parent = nullptr) const;
    // Shows it application-modal and answers the button pressed (closing the
    // box otherwise counts as the alternate button when there is one, else as
    // the default button).
    int run_modal() const;
    // Shows it as a sheet on `window` and passes the answer to `completion`.
    void begin_sheet_modal_for_window(QWidget* window, std::function<void(int)> completion) const;

    const std::string& message() const { return message_; }
    Style style() const { return style_; }

    // The answer that `clicked` stands for in a box of make_box().
    static int answer_of(const QMessageBox& box);

private:
    std::string message_;
    std::string informative_;
    std::string default_title_;
    std::string alternate_title_;
    std::string other_title_;
    Style style_;
};
