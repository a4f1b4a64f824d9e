#pragma once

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
class QSettingsUserDefaults : public UserDefaults {
public:
    // The database of the main bundle's identifier in the user's config folder.
    QSettingsUserDefaults();
    // The database in the file `file_path` (made, with its folders, on the
    // first write).
    explicit QSettingsUserDefaults(const std::string& file_path);
    ~QSettingsUserDefaults() override;

    Value read(const std::string& key) const override;
    void write(const std::string& key, const Value& value) override;

    std::string file_path() const;
    // <XDG config folder>/<main bundle identifier>.conf
    static std::string default_file_path();

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace platform
