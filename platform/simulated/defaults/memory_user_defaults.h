#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "platform/defaults/user_defaults.h"

namespace platform {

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
