#pragma once

#include <QFont>
#include <QString>
#include <string>

// Text that comes from outside the program (a phone's name, a value read
// from it, a service's error) as the windows show it: always as plain text,
// never as markup that could restyle a window or fake text in it, and a
// name on one line, elided when it is very long.
class OutsideText {
public:
    OutsideText() = delete;

    // How many average characters of a name are shown before it is elided.
    static constexpr int kNameCharacters = 40;

    // `text` on one line: line breaks, tabs and other control characters
    // become spaces.
    static QString one_line(const QString& text);
    // A name on one line, its end replaced by "…" where it is wider than
    // kNameCharacters average characters of `font`.
    static QString name(const std::string& name, const QFont& font);
    // The same, in the application's font for `widget_class` (e.g. "QMenu"),
    // for texts made before their widget.
    static std::string name_for(const std::string& name, const char* widget_class = nullptr);
};
