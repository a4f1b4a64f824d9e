#pragma once

#include <QDBusConnection>
#include <QPointer>
#include <memory>

#include "gui/status/program_states.h"
#include "gui/status/status_menu_item.h"
#include "lib/state_machine/base.h"

class ActionTarget;
class StatusItem;
class StatusMenu;

// The application's status icon and the menu behind it. A machine of four
// states (ProgramStates) follows the device tab's program-state
// notifications; each state entered builds its own menu, and in the working
// state three optional items show the linked phone's live signal and timeout
// against the user's thresholds. Main thread only.
//
// The menu's actions go to the class-level targets "DeviceController" and
// "MainWindowController" (see ActionTarget::class_named), to the software
// updater's shared instance, to this controller, or, without a target, along
// the responder chain to the application ("Quit").
class StatusBarController : public ProgramStates {
public:
    static constexpr double kStatusItemLength = 24;

    // The program's controller: shows the icon through the desktop's panel
    // on the session bus, its menu acting on the real device tab and main
    // window (ClassTargets).
    StatusBarController();
    explicit StatusBarController(QDBusConnection session_bus);
    ~StatusBarController();
    StatusBarController(const StatusBarController&) = delete;
    StatusBarController& operator=(const StatusBarController&) = delete;

    // A further controller of its own, kept alive by the pointer, and its
    // started machine: for the state diagram export.
    static std::shared_ptr<StateMachine::Base> fsm();

    StateMachine::Base& machine() const { return *fsm_; }
    StatusItem& item() const { return *item_; }

    StatusMenuItem* lock_on_signal_menu_item() const { return lock_on_signal_menu_item_; }
    StatusMenuItem* unlock_on_signal_menu_item() const { return unlock_on_signal_menu_item_; }
    StatusMenuItem* lock_on_timeout_menu_item() const { return lock_on_timeout_menu_item_; }

    // Menu actions.
    void handle_autolaunch(StatusMenuItem* sender);
    void handle_ideas_and_support();

    // Run by the machine's entry and transition actions.
    StatusMenu* fresh_menu();
    void _setup_unpaired_menu();
    void _setup_restoring_menu();
    void _setup_paired_menu(bool turn_on_enabled);
    void _setup_working_menu();
    void _add_common_menu_items(StatusMenu* menu);
    void _add_dynamic_menu_items(StatusMenu* menu);
    void _update_dynamic_menu_items();
    void _update_lock_on_signal_menu_item();
    void _update_unlock_on_signal_menu_item();
    void _update_lock_on_timeout_menu_item();

private:
    void _setup_state_machine();
    StatusMenuItem* add_targeted_item(StatusMenu* menu, const std::string& title, const std::string& action,
                                      const std::shared_ptr<ActionTarget>& target);

    std::unique_ptr<StatusItem> item_;
    std::unique_ptr<StateMachine::Base> fsm_;
    // This controller as the target of its own menu actions.
    std::shared_ptr<ActionTarget> self_target_;
    // The software updater's shared instance, whose own check the user starts.
    std::shared_ptr<ActionTarget> updater_target_;
    QPointer<StatusMenuItem> lock_on_signal_menu_item_;
    QPointer<StatusMenuItem> unlock_on_signal_menu_item_;
    QPointer<StatusMenuItem> lock_on_timeout_menu_item_;
};
