#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/runtime/facility.h"
#include "platform/runtime/value.h"

namespace platform {

// The current user's defaults database: typed values (boolean, integer,
// real, text) under text keys. Every write reaches the disk before it
// returns; writing none removes the entry.
class UserDefaults : public Facility<UserDefaults> {
public:
    static constexpr const char* kFacilityName = "user defaults";

    virtual ~UserDefaults() = default;

    // The value under `key`; none when there is no entry.
    virtual Value read(const std::string& key) const = 0;
    // Stores `value` under `key` (none removes the entry) and flushes the
    // database at once. Throws std::invalid_argument for a value that is no
    // boolean, integer, real or text, std::runtime_error when the database
    // cannot be written.
    virtual void write(const std::string& key, const Value& value) = 0;

protected:
    // Throws std::invalid_argument unless `value` is a kind the database keeps.
    static void check_storable(const std::string& key, const Value& value);
};

// Installs a database for a scope and puts the previous one back afterwards.
class ScopedUserDefaults {
public:
    explicit ScopedUserDefaults(std::shared_ptr<UserDefaults> defaults)
        : previous_(UserDefaults::install(std::move(defaults))) {}
    ~ScopedUserDefaults() { UserDefaults::install(std::move(previous_)); }
    ScopedUserDefaults(const ScopedUserDefaults&) = delete;
    ScopedUserDefaults& operator=(const ScopedUserDefaults&) = delete;

private:
    std::shared_ptr<UserDefaults> previous_;
};

}  // namespace platform
