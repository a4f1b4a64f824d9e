/*
 * Builds the updater's small dialog: a bold message, an optional selectable second line and a row
 * of buttons aligned to the right. Each static factory makes one dialog through the private
 * constructor and adds its buttons with add_button. It then wires each button's clicked signal to
 * accept, to reject, or to opening the download page and then accepting. The dialog deletes itself
 * when it closes, so a returned pointer must not be used or deleted after that.
 */
#include "components/updater/update_dialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/bundle/bundle.h"

namespace components {
namespace {

QString localized(const char* text) {
    // Looks the text up in the main bundle's localized strings. Callers fill %1 with arg after the
    // lookup, so the key itself keeps the placeholder.
    return QString::fromStdString(platform::Bundle::main().localized_string(text));
}

}  // namespace

UpdateDialog::UpdateDialog(const QString& message, const QString& informative_text)
    : message_label_(new QLabel(message)), informative_label_(new QLabel(informative_text)), button_row_(new QWidget) {
    setWindowTitle(localized("Software Update"));
    setAttribute(Qt::WA_DeleteOnClose);
    QFont bold = message_label_->font();
    bold.setBold(true);
    message_label_->setFont(bold);
    // The feed's version and a network error come from outside: plain text,
    // wrapped.
    for (QLabel* label : {message_label_, informative_label_}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    informative_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An empty text hides the line, so failed("") shows the message alone with no blank gap.
    // informative_text() still returns the empty text.
    informative_label_->setVisible(!informative_text.isEmpty());

    auto* row = new QHBoxLayout(button_row_);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch stays at index 0 and pushes every button to the right edge.
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_label_);
    layout->addWidget(informative_label_);
    layout->addWidget(button_row_);
    setMinimumWidth(360);
}

QPushButton* UpdateDialog::add_button(const QString& title) {
    // Each new button goes just after the stretch, to the left of the earlier ones. Adding
    // Download and then Not Now gives [stretch, Not Now, Download], so the first button added, the
    // default, ends up rightmost.
    auto* button = new QPushButton(title, button_row_);
    // The default button sits at the right end, the others to its left.
    static_cast<QHBoxLayout*>(button_row_->layout())->insertWidget(1, button);
    if (buttons_.isEmpty()) button->setDefault(true);
    buttons_.append(button);
    return button;
}

UpdateDialog* UpdateDialog::up_to_date(const QString& version) {
    auto* dialog = new UpdateDialog(localized("You're up to date."),
                                    localized("Tarnwick %1 is the newest version available.").arg(version));
    connect(dialog->add_button(localized("OK")), &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

UpdateDialog* UpdateDialog::available(const QString& version, const QString& current_version,
                                      const QUrl& download_page) {
    auto* dialog = new UpdateDialog(localized("Tarnwick %1 is available.").arg(version),
                                    localized("You have version %1.").arg(current_version));
    // The lambda keeps its own copy of the page URL. With the dialog as context object, the
    // connection is dropped when the dialog is deleted.
    connect(dialog->add_button(localized("Download")), &QPushButton::clicked, dialog, [dialog, download_page] {
        QDesktopServices::openUrl(download_page);
        dialog->accept();
    });
    connect(dialog->add_button(localized("Not Now")), &QPushButton::clicked, dialog, &QDialog::reject);
    return dialog;
}

UpdateDialog* UpdateDialog::failed(const QString& reason) {
    auto* dialog = new UpdateDialog(localized("Tarnwick can't check for updates."), reason);
    connect(dialog->add_button(localized("OK")), &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

UpdateDialog* UpdateDialog::checking() {
    auto* dialog = new UpdateDialog(localized("Tarnwick is checking for updates."),
                                    localized("A check is already under way; its answer will show when it ends."));
    connect(dialog->add_button(localized("OK")), &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

QString UpdateDialog::message() const {
    return message_label_->text();
}
QString UpdateDialog::informative_text() const {
    return informative_label_->text();
}
QList<QPushButton*> UpdateDialog::buttons() const {
    return buttons_;
}

}  // namespace components
