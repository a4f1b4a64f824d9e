#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QLabel;
class QPushButton;

namespace components {

// The updater's own small window: what the check found, and for a newer
// release a button that opens its download page in the browser.
class UpdateDialog : public QDialog {
    Q_OBJECT

public:
    static UpdateDialog* up_to_date(const QString& version);
    static UpdateDialog* available(const QString& version, const QString& current_version, const QUrl& download_page);
    static UpdateDialog* failed(const QString& reason);
    // Asked again while a check runs.
    static UpdateDialog* checking();

    QString message() const;
    QString informative_text() const;
    // The default button first.
    QList<QPushButton*> buttons() const;

private:
    UpdateDialog(const QString& message, const QString& informative_text);
    QPushButton* add_button(const QString& title);

    QLabel* message_label_;
    QLabel* informative_label_;
    QWidget* button_row_;
    QList<QPushButton*> buttons_;
};

}  // namespace components
