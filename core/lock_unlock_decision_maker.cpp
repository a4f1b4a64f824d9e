/*
 * Drives lock and unlock decisions for one phone record with a state machine. The record's `rssi`
 * and `timeout` observations turn each report into high or low signal and timeout events, the
 * screen lock and unlock notifications move the machine through the transitions declared on them,
 * and timed transitions catch a lock or unlock that never arrived. Actions lock the screen, unlock
 * it with the stored password, or show notifications; reaching `died` runs the switch-off
 * callable. Construction wires the machine before the observers, and stop undoes the activity,
 * screen following and observers.
 */
#include "core/lock_unlock_decision_maker.h"

#include <iostream>
#include <stdexcept>

#include "core/configuration.h"
#include "core/system_tools/tw_system_tools.h"
#include "core/user_notification_center.h"
#include "lib/described_callable.h"
#include "lib/localizer.h"
#include "lib/state_machine/state.h"
#include "lib/state_machine/transition_definition_dsl.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/screen_state.h"
#include "platform/system/system_log.h"

using namespace platform::literals;
using platform::OptionMap;
using Definition = StateMachine::State::TransitionDefinitionDSL;

namespace {

// Every machine of the process logs through the decision maker's hook once
// this unit is part of the program.
const bool log_hook_installed = [] {
    StateMachine::Base::set_log_hook(&LockUnlockDecisionMaker::_log);
    return true;
}();

// Made once: the RSSI and silence observations run on every report of the
// linked phone.
const platform::Value kHighSignal = "high_signal"_sym;
const platform::Value kLowSignal = "low_signal"_sym;
const platform::Value kHighTimeout = "high_timeout"_sym;
const platform::Value kLowTimeout = "low_timeout"_sym;

}  // namespace

void LockUnlockDecisionMaker::_log(const StateMachine::Base& machine, const std::string& text) {
    // The system log takes the text as the argument of its fixed format.
    if (machine.verbose()) platform::SystemLog::shared().write(text);
}

std::shared_ptr<LockUnlockDecisionMaker> LockUnlockDecisionMaker::create(std::shared_ptr<IOSDevice> device) {
    // Built through make_shared, so the maker is owned by a shared_ptr, which shared_from_this in
    // _show_delayed_lock_notification and weak_from_this in _enter_died need.
    return std::make_shared<LockUnlockDecisionMaker>(Private{}, std::move(device));
}

std::shared_ptr<StateMachine::Base> LockUnlockDecisionMaker::fsm() {
    auto maker = create(std::make_shared<IOSDevice>());
    // The aliasing constructor points at the machine but owns the maker, so the machine lives
    // exactly as long as the returned pointer.
    return std::shared_ptr<StateMachine::Base>(maker, maker->fsm_.get());
}

LockUnlockDecisionMaker::LockUnlockDecisionMaker(Private, std::shared_ptr<IOSDevice> device)
    : device_(std::move(device)) {
    if (!device_) throw std::invalid_argument("LockUnlockDecisionMaker needs a phone record");
    screen_following_ = platform::ScreenState::shared().follow();
    // The machine must exist before observing starts: the observers call fsm_->event, and the
    // first report would otherwise reach a null fsm_.
    _setup_state_machine();
    _setup_observing();
    activity_ =
        platform::ProcessActivity::shared().begin_activity(platform::ProcessActivity::kUserInitiated, ACTIVITY_REASON);
}

LockUnlockDecisionMaker::~LockUnlockDecisionMaker() {
    // A maker dropped without stop() must not keep the system awake.
    if (activity_) platform::ProcessActivity::shared().end_activity(*activity_);
    std::cout << "LockUnlockDecisionMaker deallocating" << std::endl;
}

std::int64_t LockUnlockDecisionMaker::_signal_threshold() {
    return Configuration::threshold();
}
std::int64_t LockUnlockDecisionMaker::_max_timeout() {
    return Configuration::max_timeout();
}
bool LockUnlockDecisionMaker::_lock_on_signal() {
    return Configuration::lock_on_signal();
}
bool LockUnlockDecisionMaker::_unlock_on_signal() {
    return Configuration::unlock_on_signal();
}
bool LockUnlockDecisionMaker::_lock_on_timeout() {
    return Configuration::lock_on_timeout();
}

// Signal is RSSI plus 100, so with the default threshold 25 a report of -70 (signal 30) is high
// and -80 (signal 20) is low. The threshold is read from the settings on each call, so a changed
// setting applies from the next report.
bool LockUnlockDecisionMaker::_high_signal() const {
    return device_->signal() >= _signal_threshold();
}

// Strictly greater: with the default 15, a timeout of 15 is still low and 16 is high.
bool LockUnlockDecisionMaker::_high_timeout() const {
    return device_->timeout() > _max_timeout();
}

bool LockUnlockDecisionMaker::_can_cancel_delayed_notification_on_low_timeout() const {
    // With lock on signal off, any low timeout may cancel; with it on, only while the signal is
    // also high, so a weak phone keeps the delayed lock going.
    return _lock_on_signal() ? _high_signal() : true;
}

void LockUnlockDecisionMaker::_setup_state_machine() {
    // Verbose, so _log writes each line the machine logs.
    fsm_ = std::make_unique<StateMachine::Base>(OptionMap{{"start_state"_sym, "unlocked"_sym}, {"verbose"_sym, true}});
    auto& fsm = *fsm_;
    const platform::Value screen_locked = SCREEN_LOCKED_NOTIFICATION;
    const platform::Value screen_unlocked = SCREEN_UNLOCKED_NOTIFICATION;

    // Guards and actions act on the maker; the machine they are given is ignored.
    auto is_lock_on_signal = [] { return procd("is_lock_on_signal", [] { return _lock_on_signal(); }); };
    auto is_lock_on_timeout = [] { return procd("is_lock_on_timeout", [] { return _lock_on_timeout(); }); };
    auto is_unlock_on_signal = [] { return procd("is_unlock_on_signal", [] { return _unlock_on_signal(); }); };
    auto lock_screen = [] { return procd("LockScreen", [] { TWSystemTools::lock(); }); };
    auto unlock_screen = [](const char* description) {
        return procd(description, [] { TWSystemTools::unlockWithPassword(_system_password()); });
    };
    // The texts are string literals, so the captured pointers stay valid; each is localised when
    // the action runs, not when it is declared.
    auto notify = [this](const char* description, const char* text) {
        return procd(description, [this, text] { _show_simple_notification(_(text)); });
    };
    auto force_lock_notification = [this] {
        return procd("NFForceLock", [this] { _show_delayed_lock_notification(); });
    };
    auto cancel_notification = [this] { return procd("CancelNF", [this] { _cancel_delayed_notification(); }); };

    fsm.when("unlocked"_sym, [&](Definition& state) {
        // A low signal only prepares a lock; a high timeout locks at once.
        state.transition_to("prelocked"_sym, {{"on"_sym, "low_signal"_sym}, {"if"_sym, is_lock_on_signal()}});
        state.transition_to(
            "locking"_sym,
            {{"on"_sym, "high_timeout"_sym}, {"if"_sym, is_lock_on_timeout()}, {"action"_sym, lock_screen()}});
        state.transition_to("user_locked"_sym, {{"on_drb_notification"_sym, screen_locked}});
    });
    fsm.when("prelocked"_sym, [&](Definition& state) {
        state.transition_to("unlocked"_sym, {{"on"_sym, "high_signal"_sym}});
        // Unless a high signal arrives first, prelocked moves on to locking after 2 and locks the
        // screen.
        state.transition_to("locking"_sym, {{"after"_sym, 2}, {"action"_sym, lock_screen()}});
        state.transition_to("user_locked"_sym, {{"on_drb_notification"_sym, screen_locked}});
    });
    fsm.when("locking"_sym, [&](Definition& state) {
        state.transition_to("locked"_sym, {{"on_drb_notification"_sym, screen_locked}});
        // If the system's screen-locked notification does not come within 10, the lock is taken as
        // failed, and `died` follows.
        state.transition_to("died"_sym, {{"after"_sym, 10},
                                         {"action"_sym, notify("NFFailedToLock", "Tarnwick failed to lock your Mac")}});
    });
    // The user locked the screen: after 2 it counts as locked, but a high signal first may unlock
    // it again when unlock on signal is set.
    fsm.when("user_locked"_sym, [&](Definition& state) {
        state.transition_to("locked"_sym, {{"after"_sym, 2}});
        state.transition_to("force_unlocking"_sym, {{"on"_sym, "high_signal"_sym},
                                                    {"if"_sym, is_unlock_on_signal()},
                                                    {"action"_sym, unlock_screen("ForceUnlock")}});
    });
    fsm.when("force_unlocking"_sym, [&](Definition& state) {
        state.transition_to("unlocked"_sym,
                            {{"on_drb_notification"_sym, screen_unlocked},
                             {"action"_sym, notify("NFForceUnlock", "Tarnwick force unlocked your Mac")}});
        // No unlocked notification within 10 gives force_unlock_failed, which reports the failure
        // only once a later unlock is seen.
        state.transition_to("force_unlock_failed"_sym, {{"after"_sym, 10}});
    });
    fsm.when("force_unlock_failed"_sym, [&](Definition& state) {
        state.transition_to("died"_sym,
                            {{"on_drb_notification"_sym, screen_unlocked},
                             {"action"_sym, notify("NFFailedToUnlock", "Tarnwick failed to unlock your Mac")}});
    });
    fsm.when("locked"_sym, [&](Definition& state) {
        // A screen unlock while locked is the user's own, not the maker's.
        state.transition_to("user_unlocked"_sym, {{"on_drb_notification"_sym, screen_unlocked}});
        state.transition_to("unlocking"_sym, {{"on"_sym, "high_signal"_sym},
                                              {"if"_sym, is_unlock_on_signal()},
                                              {"action"_sym, unlock_screen("UnlockScreen")}});
    });
    fsm.when("unlocking"_sym, [&](Definition& state) {
        state.transition_to("unlocked"_sym, {{"on_drb_notification"_sym, screen_unlocked}});
        state.transition_to("unlock_failed"_sym, {{"after"_sym, 10}});
    });
    fsm.when("unlock_failed"_sym, [&](Definition& state) {
        state.transition_to("died"_sym,
                            {{"on_drb_notification"_sym, screen_unlocked},
                             {"action"_sym, notify("NFFiledToUnlock", "Tarnwick failed to unlock your Mac")}});
    });
    fsm.when("user_unlocked"_sym, [&](Definition& state) {
        // Within 2 of the user unlocking, a high timeout or a low signal starts the delayed lock
        // with its clickable notification; otherwise the state settles to unlocked.
        state.transition_to("unlocked"_sym, {{"after"_sym, 2}});
        state.transition_to("delayed_force_locking"_sym, {{"on"_sym, "high_timeout"_sym},
                                                          {"if"_sym, is_lock_on_timeout()},
                                                          {"action"_sym, force_lock_notification()}});
        state.transition_to(
            "delayed_force_locking"_sym,
            {{"on"_sym, "low_signal"_sym}, {"if"_sym, is_lock_on_signal()}, {"action"_sym, force_lock_notification()}});
    });
    fsm.when("delayed_force_locking"_sym, [&](Definition& state) {
        // The lock follows after DELAYED_LOCK_SECONDS, the same span the notification is shown
        // for; clicking it instead leads to `died`.
        state.transition_to("locking"_sym, {{"action"_sym, lock_screen()}, {"after"_sym, DELAYED_LOCK_SECONDS}});
        state.transition_to("died"_sym, {{"on"_sym, "clicked_notification"_sym}});
        state.transition_to("delayed_lock_cancelled"_sym,
                            {{"on"_sym, "low_timeout"_sym},
                             {"if"_sym, procd("can_cancel_delayed_notification_on_low_timeout",
                                              [this] { return _can_cancel_delayed_notification_on_low_timeout(); })},
                             {"action"_sym, cancel_notification()}});
        state.transition_to(
            "delayed_lock_cancelled"_sym,
            {{"on"_sym, "high_signal"_sym}, {"if"_sym, is_lock_on_signal()}, {"action"_sym, cancel_notification()}});
    });
    // After a cancel, the machine waits 5 for the user's own lock or unlock before returning to
    // unlocked.
    fsm.when("delayed_lock_cancelled"_sym, [&](Definition& state) {
        state.transition_to("user_locked"_sym, {{"on_drb_notification"_sym, screen_locked}});
        state.transition_to("user_unlocked"_sym, {{"on_drb_notification"_sym, screen_unlocked}});
        state.transition_to("unlocked"_sym, {{"after"_sym, 5}});
    });
    // `died` declares no transitions, so the machine stays there; only its entry action runs.
    fsm.when("died"_sym, [this](Definition& state) { state.on_entry([this] { _enter_died(); }); });
    // Started only after every state is declared, so the start state's transitions are all in
    // place.
    fsm.start();
}

void LockUnlockDecisionMaker::_enter_died() {
    // Without a switch-off callable, `died` simply holds the machine.
    if (!disable_lock_unlock_block_) return;
    // The switch-off callable usually stops and drops this maker while its
    // machine is still inside the transition: the maker is kept until the
    // next turn of the main queue.
    auto keep = weak_from_this().lock();
    // The callable is copied first: if it drops the maker, the maker's own copy goes with it, and
    // the call must not run on a destroyed callable.
    auto block = disable_lock_unlock_block_;
    block();
    // Released inside the queued work, so the maker goes at that turn.
    if (keep) platform::DispatchQueue::main()->async([keep = std::move(keep)]() mutable { keep.reset(); });
}

void LockUnlockDecisionMaker::_setup_observing() {
    // The observer belongs to the maker, so the callbacks never outlive it.
    observer_.observe(*device_, "rssi", [this](const platform::KeyValueChange&) {
        // Every `rssi` assignment, changed or not, sends an event, so each report is a fresh high
        // or low signal.
        fsm_->event(_high_signal() ? kHighSignal : kLowSignal);
    });
    observer_.observe(*device_, "timeout", [this](const platform::KeyValueChange&) {
        // Each counted second and each reset to 0 from an RSSI report send one event.
        fsm_->event(_high_timeout() ? kHighTimeout : kLowTimeout);
    });
    observer_.observe(*device_, "charge", [this](const platform::KeyValueChange& change) {
        std::int64_t before = change.old_value.is_integer() ? change.old_value.as_integer() : -1;
        fsm_->event(before < 10 && before != -1 ? "low_battery"_sym : "high_battery"_sym);
    });
}

void LockUnlockDecisionMaker::_remove_observing() {
    // The maker observes the system's screen notifications only through its
    // machine's transitions, which leaving the current state has removed.
    observer_.unobserve_all();
}

void LockUnlockDecisionMaker::update_device(std::shared_ptr<IOSDevice> device) {
    if (!device) throw std::invalid_argument("LockUnlockDecisionMaker needs a phone record");
    // The old record's observations go first, so its later changes send no events; the machine
    // keeps its current state.
    observer_.unobserve_all();
    device_ = std::move(device);
    _setup_observing();
}

void LockUnlockDecisionMaker::stop() {
    // Exiting the current state drops the screen notification transitions it was listening to,
    // which _remove_observing relies on.
    if (auto* state = fsm_->current_state()) state->exit();
    if (activity_) {
        platform::ProcessActivity::shared().end_activity(*activity_);
        activity_.reset();
    }
    screen_following_.reset();
    _remove_observing();
}

std::string LockUnlockDecisionMaker::_system_password() {
    auto password = TWSystemTools::passwordFromKeychain();
    // An absent password is handed on as an empty text.
    return password && !password->empty() ? *password : std::string();
}

void LockUnlockDecisionMaker::_show_simple_notification(const std::string& text) {
    UserNotificationCenter::shared().show_simple_notification(text);
}

void LockUnlockDecisionMaker::_show_delayed_lock_notification() {
    // The click refers to the maker for as long as the window is shown.
    std::shared_ptr<LockUnlockDecisionMaker> self = shared_from_this();
    delayed_notification_id_ = UserNotificationCenter::shared().show_notification(
        _("Your device is too far. Your Mac will be locked. Click to disable."), DELAYED_LOCK_SECONDS,
        [self] { self->fsm_->event("clicked_notification"_sym); });
}

void LockUnlockDecisionMaker::_cancel_delayed_notification() {
    // Without a shown delayed notification there is nothing to cancel; the kept id is not cleared
    // afterwards.
    if (delayed_notification_id_) UserNotificationCenter::shared().cancel_notification(*delayed_notification_id_);
}
