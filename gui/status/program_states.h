#pragma once

#include "platform/runtime/symbol.h"

// The states of the status menu's machine, in the order they are defined.
struct ProgramStates {
    // No phone is linked (the machine starts here).
    static inline const platform::Symbol NOT_PAIRED = platform::Symbol::intern("not_paired");
    // A phone is linked and locking is off.
    static inline const platform::Symbol PAIRED = platform::Symbol::intern("paired");
    // Locking and unlocking are on.
    static inline const platform::Symbol WORKING = platform::Symbol::intern("working");
    // The linked phone is being sought after start.
    static inline const platform::Symbol RESTORING = platform::Symbol::intern("restoring");
};
