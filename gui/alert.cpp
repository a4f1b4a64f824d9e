/*
 * Builds a QMessageBox from an alert's texts, style and up to three titled buttons, and maps the
 * pressed button back to the alert's answer codes. Each answer button carries its code as a
 * dynamic property, and answer_of reads that property back once the box closes. run_modal blocks
 * on exec() and answers directly. The sheet form gives the box to the sheet, lets it delete itself
 * when closed, and hands the answer to a completion callback.
 */
#include "gui/alert.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include "gui/sheet.h"
#include "lib/localizer.h"
#include "platform/runtime/clock.h"

namespace {

// Name of the dynamic property in which each button stores its answer code; make_box writes it and
// answer_of reads it.
const char* const kAnswer = "alertAnswer";

QMessageBox::Icon icon_of(Alert::Style style) {
    switch (style) {
        case Alert::Style::critical:
            return QMessageBox::Critical;
        case Alert::Style::informational:
            return QMessageBox::Information;
        case Alert::Style::warning:
            break;
    }
    // Style::warning, and any value the switch does not name, gets the warning icon.
    return QMessageBox::Warning;
}

}  // namespace

Alert::Alert(std::string message, std::string informative, std::string default_title, std::string alternate_title,
             std::string other_title, Style style)
    : message_(std::move(message)),
      informative_(std::move(informative)),
      default_title_(std::move(default_title)),
      alternate_title_(std::move(alternate_title)),
      other_title_(std::move(other_title)),
      style_(style) {}

Alert Alert::from_error(const std::string& description) {
    // The system's own texts are looked up too: the table gives this
    // desktop's words for them.
    return Alert(_(description), {}, _("OK"), {}, {}, Style::critical);
}

std::unique_ptr<QMessageBox> Alert::make_box(QWidget* parent) const {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(icon_of(style_));
    box->setText(QString::fromStdString(message_));
    box->setInformativeText(QString::fromStdString(informative_));
    // Alerts quote names and errors from outside: plain text, never markup
    // (nor links, which the informative text would open). Long texts wrap.
    box->setTextFormat(Qt::PlainText);
    // setTextFormat on the box covers only the main text. This loop reaches the labels Qt names
    // for the main and informative texts and makes both plain, link-free and wrapping.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->objectName() != QLatin1String("qt_msgbox_label") &&
            label->objectName() != QLatin1String("qt_msgbox_informativelabel"))
            continue;
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
        label->setWordWrap(true);
    }
    box->setAccessibleName(QString::fromStdString(message_));
    auto add = [&](const std::string& title, QMessageBox::ButtonRole role, int answer) -> QPushButton* {
        // An empty title adds no button and yields nullptr, which the default and escape choices
        // below must allow for.
        if (title.empty()) return nullptr;
        QPushButton* button = box->addButton(QString::fromStdString(title), role);
        button->setProperty(kAnswer, answer);
        return button;
    };
    QPushButton* main = add(default_title_, QMessageBox::AcceptRole, DefaultReturn);
    QPushButton* alternate = add(alternate_title_, QMessageBox::RejectRole, AlternateReturn);
    add(other_title_, QMessageBox::ActionRole, OtherReturn);
    if (main) box->setDefaultButton(main);
    // Escape and closing the box pick the alternate button when there is one, else the default
    // one; with neither, no escape button is set.
    box->setEscapeButton(alternate ? alternate : main);
    return box;
}

int Alert::answer_of(const QMessageBox& box) {
    QAbstractButton* clicked = box.clickedButton();
    // Only buttons added by make_box carry the property, so a clicked "other" button answers -1.
    if (clicked && clicked->property(kAnswer).isValid()) return clicked->property(kAnswer).toInt();
    // When no answer button was clicked, for example the box was closed from its title bar, the
    // answer falls back to 0 if an alternate button exists, else to 1.
    for (QAbstractButton* button : box.buttons())
        if (button->property(kAnswer).toInt() == AlternateReturn) return AlternateReturn;
    return DefaultReturn;
}

int Alert::run_modal() const {
    auto box = make_box();
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    return answer_of(*box);
}

void Alert::begin_sheet_modal_for_window(QWidget* window, std::function<void(int)> completion) const {
    // Ownership is released because the box deletes itself on close (next line); its parent is the
    // top-level window of the widget given.
    QMessageBox* box = make_box(window ? window->window() : nullptr).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, completion = std::move(completion)] {
        // An exception from the completion is reported here instead of leaving a Qt slot.
        try {
            if (completion) completion(answer_of(*box));
        } catch (...) {
            platform::report_current_exception("alert sheet");
        }
    });
    Sheet::begin(window, box);
}
