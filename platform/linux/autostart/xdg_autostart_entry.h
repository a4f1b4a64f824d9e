#pragma once

#include <QString>
#include <optional>
#include <string>

namespace platform {

// A login item of the freedesktop autostart kind: a desktop entry named after
// the item in the user's autostart folder, starting the installed launcher.
// Desktop sessions start every entry there that is not Hidden=true.
class XdgAutostartEntry {
public:
    // `autostart_dir` is the folder of entries (usually default_autostart_dir());
    // `launcher_path` the absolute path of the program the entry starts.
    XdgAutostartEntry(QString autostart_dir, QString launcher_path);

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset or
    // not absolute.
    static QString default_autostart_dir();

    // The entry's file for that identifier; empty when the identifier could
    // not name a file of its own (it must be letters, digits, '.', '_', '-').
    QString file_path(const std::string& identifier) const;

    // The entry exists and the session starts it (it is not Hidden=true).
    bool is_registered(const std::string& identifier) const;
    // Writes the entry atomically, replacing any there; the failure's text, or
    // none on success.
    std::optional<std::string> register_item(const std::string& identifier) const;
    // Deletes the entry; an entry that is already gone is no failure.
    std::optional<std::string> unregister_item(const std::string& identifier) const;

    // The Exec value that starts `program` with no arguments, quoted and
    // escaped as desktop entries require; none when no value can (a relative
    // path, or control characters in it).
    static std::optional<QString> exec_value(const QString& program);

private:
    QString autostart_dir_;
    QString launcher_path_;
};

}  // namespace platform
