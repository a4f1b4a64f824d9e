#pragma once

#include <QString>
#include <memory>
#include <string>

#include "platform/defaults/user_defaults.h"

class QSettings;

namespace platform {

// The user defaults in a QSettings file of the platform's native format (on
// Linux an INI file, by default <XDG config folder>/<bundle identifier>.conf).
// The INI form keeps no types, so texts are written in QSettings' tagged
// byte-array form and everything else plainly: a plain "true" or "25" reads
// back as a boolean or an integer, a text stays a text whatever it holds.
// Keys must not contain '/' or '\', which QSettings takes as group separators.
//
// A file that cannot serve as the database is never read or overwritten: one
// that is no settings file (QSettings cannot parse it), cannot be read, or is
// no regular file at all (a folder, a pipe, a device; a link is followed to
// its target) is renamed to "<file>.unreadable-<YYYYMMDD-HHMMSS>" (the
// clock's local time), with one line in the system log, and the database
// starts empty, so every setting reads as its default. When it cannot even be
// moved, the database keeps its values in memory only and every write fails.
class QSettingsUserDefaults : public UserDefaults {
public:
    // The database of the main bundle's identifier in the user's config folder.
    QSettingsUserDefaults();
    // The database in the file `file_path` (made, with its folders, on the
    // first write).
    explicit QSettingsUserDefaults(const std::string& file_path);
    ~QSettingsUserDefaults() override;

    Value read(const std::string& key) const override;
    // A failed write throws std::runtime_error, as UserDefaults says; the
    // value is still kept in memory, so it reads back until the program ends.
    void write(const std::string& key, const Value& value) override;

    std::string file_path() const;
    // <XDG config folder>/<main bundle identifier>.conf
    static std::string default_file_path();

    // Where an unusable file at `file_path` is moved when the clock reads `now`.
    static std::string aside_path(const std::string& file_path, double now);

private:
    // Moves an unusable file out of the way; false when it cannot.
    bool set_aside(const QString& why);

    QString path_;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace platform
