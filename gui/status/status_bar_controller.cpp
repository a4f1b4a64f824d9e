/*
 * Builds the status icon and drives its menu from a four-state machine that listens for
 * DeviceController notifications. Each state's entry action replaces the whole menu through
 * fresh_menu, while internal transitions only adjust it: calibration toggles Turn On, and
 * indicator updates retitle the dynamic items. Items carry an action name and a target: a class
 * target reached by name, the updater's shared instance wrapped in a target, or this controller's
 * own target, whose operations capture this. Device values in titles are read through the
 * DeviceController target's queries whenever a menu is built or updated.
 */
#include "gui/status/status_bar_controller.h"

#include <QIcon>
#include <QString>

#include "components/updater/software_updater.h"
#include "core/configuration.h"
#include "core/system_tools/tw_system_tools.h"
#include "gui/device_controller.h"
#include "gui/outside_text.h"
#include "gui/status/action_target.h"
#include "gui/status/class_targets.h"
#include "gui/status/status_item.h"
#include "gui/status/status_menu.h"
#include "gui/url_opener.h"
#include "lib/described_callable.h"
#include "lib/localizer.h"
#include "lib/state_machine/transition_definition_dsl.h"
#include "platform/bundle/bundle.h"

using namespace platform::literals;
using Definition = StateMachine::State::TransitionDefinitionDSL;
using platform::OptionMap;

namespace {

const std::shared_ptr<ActionTarget>& device_controller() {
    return ActionTarget::class_named("DeviceController");
}

const std::shared_ptr<ActionTarget>& main_window_controller() {
    return ActionTarget::class_named("MainWindowController");
}

// A value the device tab answers; "?" while nobody answers it or it has none.
platform::Value device_value(const std::string& query) {
    auto value = device_controller()->answer(query);
    // Both a missing query and a none answer give "?", for example before ClassTargets::install
    // has run.
    if (!value || value->is_none()) return platform::Value(std::string("?"));
    return *value;
}

QIcon bundle_image(const std::string& name) {
    // SVG is preferred over PNG; with neither found, an empty QIcon is returned and the icon has
    // no image.
    for (const char* extension : {"svg", "png"}) {
        if (auto path = platform::Bundle::main().resource_path(name, extension))
            return QIcon(QString::fromStdString(*path));
    }
    return {};
}

}  // namespace

// The delegated constructor has already started the machine and built the first menu. Its items
// hold the same shared class targets that install then fills in.
StatusBarController::StatusBarController() : StatusBarController(QDBusConnection::sessionBus()) {
    // The program's own controller: the menu reaches the real device tab and main window.
    ClassTargets::install();
}

StatusBarController::StatusBarController(QDBusConnection session_bus)
    : self_target_(std::make_shared<ActionTarget>("StatusBarController")),
      updater_target_(std::make_shared<ActionTarget>("SoftwareUpdater", &components::SoftwareUpdater::shared())) {
    // The sender must be a StatusMenuItem because handle_autolaunch flips that item's own mark;
    // any other QAction does nothing.
    self_target_->set_operation("handle_autolaunch", [this](QAction* sender) {
        if (auto* item = qobject_cast<StatusMenuItem*>(sender)) handle_autolaunch(item);
    });
    self_target_->set_operation("handle_ideas_and_support", [this](QAction*) { handle_ideas_and_support(); });

    // The item must exist before the machine starts, since the NOT_PAIRED entry action calls
    // fresh_menu, which hands its menu to item_.
    item_ = std::make_unique<StatusItem>(kStatusItemLength, std::move(session_bus));
    // The true flag marks the image as a mask for the panel to tint.
    item_->set_image(bundle_image("tarnwick"), true);
    _setup_state_machine();
}

StatusBarController::~StatusBarController() {
    // The machine's observers go first, so no notification reaches a half-gone controller.
    fsm_.reset();
    item_.reset();
}

std::shared_ptr<StateMachine::Base> StatusBarController::fsm() {
    // A connection made from a name that was never connected is not connected, so this
    // controller's StatusItem asks no bus. The aliasing shared_ptr shares ownership of the
    // controller but points at its machine, keeping the controller alive while the machine is
    // used.
    auto controller = std::make_shared<StatusBarController>(QDBusConnection(QStringLiteral("tarnwick-no-bus")));
    return std::shared_ptr<StateMachine::Base>(controller, controller->fsm_.get());
}

void StatusBarController::_setup_state_machine() {
    fsm_ = std::make_unique<StateMachine::Base>(OptionMap{{"start_state"_sym, NOT_PAIRED}, {"verbose"_sym, false}});
    auto& fsm = *fsm_;
    auto on = [](const std::string& name) { return platform::Value(name); };

    fsm.when(NOT_PAIRED, [&](Definition& state) {
        state.on_entry([this] { _setup_unpaired_menu(); });
        state.transition_to(PAIRED, {{"on_notification"_sym, on(DeviceController::DidPairWithDeviceNotification)}});
        state.transition_to(RESTORING,
                            {{"on_notification"_sym, on(DeviceController::DidStartWaitingForDeviceNotification)}});
    });
    fsm.when(RESTORING, [&](Definition& state) {
        state.on_entry([this] { _setup_restoring_menu(); });
        state.transition_to(PAIRED, {{"on_notification"_sym, on(DeviceController::DidPairWithDeviceNotification)}});
        state.transition_to(NOT_PAIRED, {{"on_notification"_sym, on(DeviceController::DidUnlinkNotification)}});
    });
    fsm.when(PAIRED, [&](Definition& state) {
        state.on_entry([this] { _setup_paired_menu(true); });
        state.transition_to(NOT_PAIRED, {{"on_notification"_sym, on(DeviceController::DidUnlinkNotification)}});
        state.transition_to(WORKING, {{"on_notification"_sym, on(DeviceController::DidStartWorkingNotification)}});
        // Both calibration transitions stay in PAIRED and rebuild the paired menu, with Turn On
        // disabled during calibration and enabled after it.
        state.transition_to(PAIRED, {{"on_notification"_sym, on(DeviceController::DidStartCalibrationNotification)},
                                     {"internal"_sym, true},
                                     {"action"_sym, procd("disable_turn_on", [this] { _setup_paired_menu(false); })}});
        state.transition_to(PAIRED, {{"on_notification"_sym, on(DeviceController::DidStopCalibrationNotification)},
                                     {"internal"_sym, true},
                                     {"action"_sym, procd("enable_turn_on", [this] { _setup_paired_menu(true); })}});
    });
    fsm.when(WORKING, [&](Definition& state) {
        state.on_entry([this] { _setup_working_menu(); });
        // Each indicator notification retitles the existing dynamic items in place instead of
        // rebuilding the menu.
        state.transition_to(WORKING,
                            {{"on_notification"_sym, on(DeviceController::DidUpdateIndicatorsNotification)},
                             {"internal"_sym, true},
                             {"action"_sym, procd("UpdateDynamic", [this] { _update_dynamic_menu_items(); })}});
        state.transition_to(NOT_PAIRED, {{"on_notification"_sym, on(DeviceController::DidUnlinkNotification)}});
        state.transition_to(PAIRED, {{"on_notification"_sym, on(DeviceController::DidStopWorkingNotification)}});
    });
    fsm.start();
}

StatusMenu* StatusBarController::fresh_menu() {
    // set_menu only schedules the old menu's deletion, so these pointers are cleared at once.
    // Otherwise a later update could retitle items of the retired menu before the QPointers turn
    // null.
    lock_on_signal_menu_item_ = nullptr;
    unlock_on_signal_menu_item_ = nullptr;
    lock_on_timeout_menu_item_ = nullptr;
    // The menu is made without a parent; item_ keeps it and deletes the previous one later.
    auto* menu = new StatusMenu();
    item_->set_menu(menu);
    return menu;
}

StatusMenuItem* StatusBarController::add_targeted_item(StatusMenu* menu, const std::string& title,
                                                       const std::string& action,
                                                       const std::shared_ptr<ActionTarget>& target) {
    auto* item = menu->add_item_with_title(title, action, "");
    item->set_target(target);
    menu->update_items();
    return item;
}

void StatusBarController::_setup_unpaired_menu() {
    StatusMenu* menu = fresh_menu();
    add_targeted_item(menu, _("Find device for pairing..."), "show_current_window", main_window_controller());
    _add_common_menu_items(menu);
}

void StatusBarController::_setup_restoring_menu() {
    // With no device tab answering, the name passed on is "?".
    StatusMenu* menu = fresh_menu();
    // The phone's name on one line, elided when very long: a menu does not
    // elide its items.
    menu->add_item_with_title("Trying to find " + OutsideText::name_for(device_value("device_name").to_s(), "QMenu"),
                              "", "");
    add_targeted_item(menu, _("Unpair"), "unlink", device_controller());
    _add_common_menu_items(menu);
}

void StatusBarController::_setup_paired_menu(bool turn_on_enabled) {
    StatusMenu* menu = fresh_menu();
    // Autoenabling is off so the flag given to Turn On below decides whether it can be chosen.
    menu->set_autoenables_items(false);
    add_targeted_item(menu, _("Turn On"), "turn_on", device_controller())->set_enabled_flag(turn_on_enabled);
    add_targeted_item(menu, _("Setup..."), "show_current_window", main_window_controller());
    _add_common_menu_items(menu);
}

void StatusBarController::_setup_working_menu() {
    StatusMenu* menu = fresh_menu();
    // Dynamic items start with empty titles and no action; their titles are filled before they are
    // added.
    auto dynamic_item = [] { return new StatusMenuItem("", "", ""); };
    // Each item exists only if its setting was on when WORKING was entered, and a later change
    // shows only after the menu is rebuilt. With only lock_on_signal on, one dynamic item appears.
    if (Configuration::lock_on_signal()) lock_on_signal_menu_item_ = dynamic_item();
    if (Configuration::unlock_on_signal()) unlock_on_signal_menu_item_ = dynamic_item();
    if (Configuration::lock_on_timeout()) lock_on_timeout_menu_item_ = dynamic_item();
    _update_dynamic_menu_items();
    // The dynamic items come first, above Turn Off.
    _add_dynamic_menu_items(menu);
    add_targeted_item(menu, _("Turn Off"), "turn_off", device_controller());
    add_targeted_item(menu, _("Setup..."), "show_current_window", main_window_controller());
    _add_common_menu_items(menu);
}

void StatusBarController::_add_common_menu_items(StatusMenu* menu) {
    menu->add_separator_item();
    // The login item may change while the menu stands (the first start
    // registers it after the menu is built; a refused registration leaves it
    // off): the mark is read whenever the menu opens.
    add_targeted_item(menu, _("Launch at login"), "handle_autolaunch", self_target_)->set_state_reader([] {
        return TWSystemTools::isAutoStartEnabled();
    });
    menu->add_separator_item();
    // The updater target has no registered operations, so this action goes to the updater object's
    // slot or invokable named checkForUpdates.
    add_targeted_item(menu, _("Check for updates..."), "checkForUpdates", updater_target_);
    add_targeted_item(menu, _("Ideas & Support"), "handle_ideas_and_support", self_target_);
    menu->add_separator_item();
    menu->add_item_with_title(_("Quit"), "terminate", "q");
}

void StatusBarController::_add_dynamic_menu_items(StatusMenu* menu) {
    // Items stay in this fixed order; null pointers, from a setting that is off or an item that is
    // gone, are skipped.
    for (StatusMenuItem* item :
         {lock_on_signal_menu_item_.data(), unlock_on_signal_menu_item_.data(), lock_on_timeout_menu_item_.data()}) {
        if (item) menu->add_item(item);
    }
}

void StatusBarController::_update_dynamic_menu_items() {
    // Each update returns early when its item is absent, so outside WORKING this does nothing.
    _update_lock_on_signal_menu_item();
    _update_unlock_on_signal_menu_item();
    _update_lock_on_timeout_menu_item();
}

void StatusBarController::_update_lock_on_signal_menu_item() {
    if (!lock_on_signal_menu_item_) return;
    // With device_signal -70 and threshold -60, the untranslated title reads "Will lock if signal
    // (-70) < -60"; with no answer it shows "(?)".
    lock_on_signal_menu_item_->set_title(_("Will lock if signal (%{device_signal}) < %{threshold}",
                                           {{"device_signal", device_value("device_signal")},
                                            {"threshold", platform::Value(Configuration::threshold())}}));
}

void StatusBarController::_update_unlock_on_signal_menu_item() {
    if (!unlock_on_signal_menu_item_) return;
    unlock_on_signal_menu_item_->set_title(_("Will unlock if signal (%{device_signal}) > %{threshold}",
                                             {{"device_signal", device_value("device_signal")},
                                              {"threshold", platform::Value(Configuration::threshold())}}));
}

void StatusBarController::_update_lock_on_timeout_menu_item() {
    if (!lock_on_timeout_menu_item_) return;
    // With timeout 12 and max_timeout 10, the untranslated title reads "Will lock if timeout (12)
    // > 10".
    lock_on_timeout_menu_item_->set_title(_(
        "Will lock if timeout (%{timeout}) > %{max_timeout}",
        {{"timeout", device_value("device_timeout")}, {"max_timeout", platform::Value(Configuration::max_timeout())}}));
}

void StatusBarController::handle_autolaunch(StatusMenuItem* sender) {
    // The item's current mark decides the direction: a checked item turns autostart off and clears
    // the mark, an unchecked one turns it on and sets it.
    if (sender->state()) {
        TWSystemTools::disableAutostart();
        sender->set_state(false);
    } else {
        TWSystemTools::enableAutostart();
        sender->set_state(true);
    }
}

void StatusBarController::handle_ideas_and_support() {
    URLOpener::open_ideas_and_support();
}
