#pragma once

#include <string>

namespace platform {

// What this layer knows of the machines that run callables: values refer to
// one without owning it, and callables receive it. The engine's machines
// derive from it, so this layer depends on nothing above it.
class Machine {
public:
    virtual ~Machine() = default;

    // The text a value shows for its machine, e.g. "#<Class:0x1f2e>".
    virtual std::string reference_text() const = 0;
};

}  // namespace platform
