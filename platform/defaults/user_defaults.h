#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/runtime/value.h"

namespace platform {

// The current user's defaults database: typed values (boolean, integer,
// real, text) under text keys. Every write reaches the disk before it
// returns; writing none removes the entry.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // The value under `key`; none when there is no entry.
    virtual Value read(const std::string& key) const = 0;
    // Stores `value` under `key` (none removes the entry) and flushes the
    // database at once. Throws std::invalid_argument for a value that is no
    // boolean, integer, real or text, std::runtime_error when the database
    // cannot be written.
    virtual void write(const std::string& key, const Value& value) = 0;

    // The installed database; a QSettingsUserDefaults for the main bundle's
    // identifier when none was installed.
    static UserDefaults& shared();
    // Installs a database for the whole process and returns the one it
    // replaced (none when the default had not been made yet).
    static std::shared_ptr<UserDefaults> install(std::shared_ptr<UserDefaults> defaults);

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

// The simulated database: in memory, gone with the process.
class MemoryUserDefaults : public UserDefaults {
public:
    Value read(const std::string& key) const override;
    void write(const std::string& key, const Value& value) override;

    // Every entry, for inspection.
    const std::map<std::string, Value>& entries() const { return entries_; }
    std::size_t write_count() const { return write_count_; }

private:
    std::map<std::string, Value> entries_;
    std::size_t write_count_ = 0;
};

}  // namespace platform
