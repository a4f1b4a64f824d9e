#pragma once

#include <QAbstractButton>
#include <string>

// A button's title as the user reads it: without the mnemonic marks ("&&"
// is a plain "&").
inline std::string button_title(const QAbstractButton* button) {
    QString text = button->text();
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text.toStdString();
}
