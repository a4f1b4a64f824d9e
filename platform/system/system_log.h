#pragma once

#include <memory>
#include <string>

#include "platform/runtime/facility.h"

namespace platform {

// The system log. Each entry is one line of text, always handed to the log as
// the argument of a fixed format ("%s"), never as the format itself, so the
// text may hold any characters.
class SystemLog : public Facility<SystemLog> {
public:
    static constexpr const char* kFacilityName = "system log";

    virtual ~SystemLog() = default;

    virtual void write(const std::string& text) = 0;
};

}  // namespace platform
