#pragma once

#include <optional>

#include "platform/runtime/facility.h"
#include "platform/system/listener_list.h"

namespace platform {

// Whether the user's session is locked. A backend posts
// kScreenIsLockedNotification / kScreenIsUnlockedNotification on the
// distributed notification centre once per change. While a follow() token
// lives, it also notices changes that cost work to watch (such as polling a
// screen locker); without one it may stop watching those.
class ScreenState : public Facility<ScreenState> {
public:
    static constexpr const char* kFacilityName = "screen state";
    static constexpr const char* kScreenIsLockedNotification = "com.apple.screenIsLocked";
    static constexpr const char* kScreenIsUnlockedNotification = "com.apple.screenIsUnlocked";

    virtual ~ScreenState() = default;

    // True when locked; none while it is not known.
    virtual std::optional<bool> locked() const = 0;
    // Keeps every change followed while the token lives.
    [[nodiscard]] virtual ListenerSubscription follow() = 0;
};

}  // namespace platform
