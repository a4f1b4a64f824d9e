/*
 * Prepares outside text for display: it flattens the text to one line and elides long names to a
 * width taken from the font.
 */
#include "gui/outside_text.h"

#include <QApplication>
#include <QFontMetrics>

QString OutsideText::one_line(const QString& text) {
    QString line = text;
    for (QChar& character : line) {
        // Each character is replaced one for one. For example, "a\tb\nc" becomes "a b c", and
        // U+2028 and U+2029 are caught by the separator categories.
        const auto category = character.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            character = QLatin1Char(' ');
    }
    return line;
}

QString OutsideText::name(const std::string& name, const QFont& font) {
    const QFontMetrics metrics(font);
    // With an average character width of 7 pixels the limit is 280 pixels, and a wider name is cut
    // at the right end.
    return metrics.elidedText(one_line(QString::fromStdString(name)), Qt::ElideRight,
                              metrics.averageCharWidth() * kNameCharacters);
}

std::string OutsideText::name_for(const std::string& text, const char* widget_class) {
    return name(text, QApplication::font(widget_class)).toStdString();
}
