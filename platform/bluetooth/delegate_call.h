#pragma once

#include <memory>

#include "platform/runtime/clock.h"

namespace platform {

// Calls the delegate, if it is still there. The call is where the radio
// reaches into the program, so an exception is reported, not passed on.
template <class Delegate, class Callback>
void call_delegate(const std::weak_ptr<Delegate>& weak, Callback&& callback, const char* where) {
    auto delegate = weak.lock();
    if (!delegate) return;
    try {
        callback(*delegate);
    } catch (...) {
        report_current_exception(where);
    }
}

}  // namespace platform
