#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/ios_device.h"
#include "core/user_notification.h"
#include "lib/state_machine/base.h"
#include "platform/observation/key_value_observer.h"
#include "platform/system/listener_list.h"
#include "platform/system/process_activity.h"

// Decides, for the linked phone, when to lock and when to unlock the screen.
// Every change of the record's RSSI, silence and charge becomes an event of a
// state machine whose transitions call the system tools and the notification
// windows; the system's screen-locked and screen-unlocked notifications
// confirm each step. A lock or unlock that is not confirmed in time, or a
// click on the countdown window, ends in `died`, whose entry calls the
// switch-off callable handed in by the creator.
//
// Always held by std::shared_ptr (made by create()): the countdown window's
// click refers to the maker while the window is shown, and the switch-off
// callable may stop and drop the maker from inside the machine's transition.
//
// Loading this unit also makes every state machine of the process log to the
// system log: a verbose machine writes each line, one that is not verbose
// writes nothing.
class LockUnlockDecisionMaker : public std::enable_shared_from_this<LockUnlockDecisionMaker> {
    struct Private {};

public:
    static constexpr const char* SCREEN_LOCKED_NOTIFICATION = "com.apple.screenIsLocked";
    static constexpr const char* SCREEN_UNLOCKED_NOTIFICATION = "com.apple.screenIsUnlocked";
    static constexpr const char* ACTIVITY_REASON = "Tarnwick";
    static constexpr int DELAYED_LOCK_SECONDS = 10;

    // A maker for the record, its machine started in `unlocked` on the
    // current queue, the record observed and the process activity begun.
    static std::shared_ptr<LockUnlockDecisionMaker> create(std::shared_ptr<IOSDevice> device);
    // A started machine of a maker made in full for a new blank record; the
    // pointer keeps that maker alive (for the state diagram export).
    static std::shared_ptr<StateMachine::Base> fsm();

    LockUnlockDecisionMaker(Private, std::shared_ptr<IOSDevice> device);
    // Writes "LockUnlockDecisionMaker deallocating" on standard output.
    ~LockUnlockDecisionMaker();
    LockUnlockDecisionMaker(const LockUnlockDecisionMaker&) = delete;
    LockUnlockDecisionMaker& operator=(const LockUnlockDecisionMaker&) = delete;

    // Follows another record from now on; the machine keeps its state and
    // its armed timers.
    void update_device(std::shared_ptr<IOSDevice> device);
    // Leaves the current state (its timers and observers go), ends the
    // process activity and stops observing the record. May be called from
    // inside the transition into `died`.
    void stop();

    const std::shared_ptr<IOSDevice>& device() const { return device_; }
    StateMachine::Base& machine() const { return *fsm_; }
    const std::optional<platform::ProcessActivity::Token>& activity() const { return activity_; }
    const std::optional<UserNotification::Id>& delayed_notification_id() const { return delayed_notification_id_; }
    const std::function<void()>& disable_lock_unlock_block() const { return disable_lock_unlock_block_; }
    void set_disable_lock_unlock_block(std::function<void()> block) { disable_lock_unlock_block_ = std::move(block); }

    // The settings, read at each decision.
    static std::int64_t _signal_threshold();
    static std::int64_t _max_timeout();
    static bool _lock_on_signal();
    static bool _unlock_on_signal();
    static bool _lock_on_timeout();

    bool _high_signal() const;
    bool _high_timeout() const;
    bool _can_cancel_delayed_notification_on_low_timeout() const;

    // Each line of a machine, to the system log when the machine is verbose.
    static void _log(const StateMachine::Base& machine, const std::string& text);

private:
    void _setup_state_machine();
    void _setup_observing();
    void _remove_observing();
    void _show_simple_notification(const std::string& text);
    void _show_delayed_lock_notification();
    void _cancel_delayed_notification();
    static std::string _system_password();
    void _enter_died();

    std::shared_ptr<IOSDevice> device_;
    std::unique_ptr<StateMachine::Base> fsm_;
    std::optional<platform::ProcessActivity::Token> activity_;
    // Keeps every lock and unlock of the session noticed while the machine runs.
    platform::ListenerSubscription screen_following_;
    std::optional<UserNotification::Id> delayed_notification_id_;
    std::function<void()> disable_lock_unlock_block_;
    platform::KeyValueObserver observer_;
};
