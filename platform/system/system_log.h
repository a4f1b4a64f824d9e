#pragma once

#include <memory>
#include <string>

namespace platform {

// The system log. Each entry is one line of text, always handed to the log as
// the argument of a fixed format ("%s"), never as the format itself, so the
// text may hold any characters.
class SystemLog {
public:
    virtual ~SystemLog() = default;

    static SystemLog& shared();
    static std::shared_ptr<SystemLog> install(std::shared_ptr<SystemLog> log);

    virtual void write(const std::string& text) = 0;
};

}  // namespace platform
