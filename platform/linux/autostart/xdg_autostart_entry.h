#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "platform/system/login_items.h"

namespace platform {

// A login item of the freedesktop autostart kind: a desktop entry named after
// the item in the user's autostart folder, starting the installed launcher.
// Desktop sessions start every entry there that is not Hidden=true.
class XdgAutostartEntry : public LoginItems {
public:
    using LogLine = std::function<void(const std::string&)>;

    // `autostart_dir` is the folder of entries (usually default_autostart_dir());
    // `launcher_path` the absolute path of the program the entry starts. `log`
    // receives one line per failure, saying why; by default the system log.
    XdgAutostartEntry(QString autostart_dir, QString launcher_path, LogLine log = {});

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset or
    // not absolute.
    static QString default_autostart_dir();

    // The entry's file for that identifier; empty when the identifier could
    // not name a file of its own (it must be letters, digits, '.', '_', '-').
    QString file_path(const std::string& identifier) const;

    // The entry exists and the session starts it (it is not Hidden=true).
    bool is_registered(const std::string& identifier) override;
    // Writes the entry atomically, replacing any there.
    Status register_item(const std::string& identifier) override;
    // Deletes the entry; an entry that is already gone is no failure.
    Status unregister_item(const std::string& identifier) override;

    // The Exec value that starts `program` with no arguments, quoted and
    // escaped as desktop entries require; none when no value can (a relative
    // path, or control characters in it).
    static std::optional<QString> exec_value(const QString& program);

private:
    // The failure's text, or none on success.
    std::optional<std::string> write_entry(const std::string& identifier) const;
    std::optional<std::string> remove_entry(const std::string& identifier) const;
    Status logged(std::optional<std::string> failure) const;

    QString autostart_dir_;
    QString launcher_path_;
    LogLine log_;
};

}  // namespace platform
