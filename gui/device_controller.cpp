/*
 * Implements the phone tab. The constructor makes the tab current through a static guarded
 * pointer, loads its view and moves the shared settings panel into it, and the class-level
 * operations act on whichever tab is current. A phone is either attached at once or searched for
 * behind a working view; attaching stores it, connects it, pushes its signal and silence to the
 * panel and starts observing it. The lock toggle bounds the decision machine's life, the calibrate
 * toggle forwards to the panel, and unlinking ends calibration and search before detaching. The
 * destructor undoes all of this and hands the panel back unparented so the next tab can take it.
 */
#include "gui/device_controller.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLayout>
#include <QWidget>
#include <algorithm>

#include "core/bluetooth.h"
#include "core/configuration.h"
#include "core/lock_unlock_decision_maker.h"
#include "core/system_tools/tw_system_tools.h"
#include "gui/configuration_controller.h"
#include "gui/interface_loader.h"
#include "gui/launch_arguments.h"

namespace {

// The QPointer clears itself when its tab is destroyed, so current() never returns a deleted
// controller; _unlink also clears it.
QPointer<DeviceController>& current_slot() {
    static QPointer<DeviceController> current;
    return current;
}

// The pointer form of any_cast yields null instead of throwing when the notification carries no
// object or one of another type, and the caller then keeps its phone.
std::shared_ptr<IOSDevice> record_of(const platform::Notification& notification) {
    if (auto* device = std::any_cast<std::shared_ptr<IOSDevice>>(&notification.object)) return *device;
    return nullptr;
}

// False for a null sender or one that is not a button, so the slots treat those as a switch-off.
bool is_on(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    return button && button->isChecked();
}

}  // namespace

DeviceController::DeviceController(std::shared_ptr<IOSDevice> device) : device_(std::move(device)) {
    // The panel moves to this tab: a calibration the previous tab runs ends there.
    if (DeviceController* previous = current()) previous->_end_calibration();
    current_slot() = this;
    view_ = InterfaceLoader::load(NibName, this);
    placeholder_ = InterfaceLoader::outlet<QWidget>(view_, "placeholder");
    lock_unlock_button_ = InterfaceLoader::outlet<QAbstractButton>(view_, "lock_unlock_button");
    calibrate_button_ = InterfaceLoader::outlet<QAbstractButton>(view_, "calibrate_button");
    unlink_button_ = InterfaceLoader::outlet<QAbstractButton>(view_, "unlink_button");
    help_button_ = InterfaceLoader::outlet<QAbstractButton>(view_, "help_button");
    // The filter is what keeps the working view fitted to the tab; see eventFilter.
    view_->installEventFilter(this);
    _replace_placeholder();
}

DeviceController::~DeviceController() {
    // The machine's callback is cleared before it is stopped, so nothing it does while stopping
    // reaches back into this tab.
    if (decision_maker_) {
        decision_maker_->set_disable_lock_unlock_block(nullptr);
        decision_maker_->stop();
    }
    _unobserve();
    // A calibration still running ends with its tab, quietly: nobody is left
    // to follow the tab's notifications.
    if (calibrate_button_ && calibrate_button_->isChecked()) {
        calibrate_button_->setChecked(false);
        // The panel is called directly rather than through calibrate(), so no stop notification is
        // posted and the tab's buttons are left as they are.
        ConfigurationController::handle_calibrate(calibrate_button_);
    }
    // The settings panel outlives every tab: the next one takes it over.
    QWidget* panel = ConfigurationController::shared().panel_view();
    // Qt deletes a widget's children with it, so the panel must leave view_ before view_ is
    // deleted below.
    if (view_ && view_->isAncestorOf(panel)) {
        panel->hide();
        panel->setParent(nullptr);
    }
    // working_controller_ was released from its unique_ptr, so the tab deletes it by hand; a null
    // QPointer makes this a no-op.
    delete working_controller_.data();
    delete view_.data();
}

DeviceController* DeviceController::current() {
    return current_slot();
}

void DeviceController::turn_on() {
    if (auto* controller = current()) controller->enable(true);
}

void DeviceController::turn_off() {
    if (auto* controller = current()) controller->enable(false);
}

void DeviceController::unlink() {
    if (auto* controller = current()) controller->_unlink();
}

std::optional<std::string> DeviceController::device_name() {
    if (auto* controller = current()) return controller->own_device_name();
    return std::nullopt;
}

std::optional<int> DeviceController::device_signal() {
    auto* controller = current();
    // None both with no current tab and while the current tab holds no phone.
    if (!controller || !controller->device_) return std::nullopt;
    return controller->device_->signal();
}

std::optional<int> DeviceController::device_timeout() {
    auto* controller = current();
    if (!controller || !controller->device_) return std::nullopt;
    return controller->device_->timeout();
}

void DeviceController::force_cancel() {
    if (auto* controller = current()) controller->_force_cancel();
}

std::optional<std::string> DeviceController::own_device_name() const {
    if (!device_) return std::nullopt;
    return device_->name();
}

QWidget* DeviceController::window() const {
    return view_ ? view_->window() : nullptr;
}

void DeviceController::wait_for_peripheral() {
    _wait_for_peripheral();
}

void DeviceController::attach_device() {
    _attach_device();
}

void DeviceController::_post(const std::string& name) {
    platform::NotificationCenter::default_center().post(name);
}

void DeviceController::_replace_placeholder() {
    QWidget* panel = ConfigurationController::view();
    QLayout* layout = view_->layout();
    // The layout hands back the placeholder's item, which is ours to delete.
    if (QLayoutItem* replaced =
            layout ? layout->replaceWidget(placeholder_, panel, Qt::FindChildrenRecursively) : nullptr) {
        delete replaced;
        delete placeholder_.data();
    } else {
        // With no layout, or no placeholder found in it, the panel is only parented to the view
        // and keeps its own geometry.
        panel->setParent(view_);
    }
    panel->show();
    // Tab walks the panel first, then the buttons below it. Each button goes
    // right after the panel's last control, so they are placed last first.
    QWidget* last = nullptr;
    // Walks the focus chain from the panel until it leaves the panel's subtree, remembering the
    // last child that can take focus.
    for (QWidget* next = panel->nextInFocusChain(); next != panel && panel->isAncestorOf(next);
         next = next->nextInFocusChain())
        if (next->focusPolicy() != Qt::NoFocus) last = next;
    // A panel with no focusable control leaves Qt's default order.
    if (!last) return;
    // Each setTabOrder puts its button right after last, ahead of those placed before it, so the
    // chain ends as last, lock_unlock, calibrate, help, unlink.
    for (QWidget* button :
         {unlink_button_.data(), help_button_.data(), calibrate_button_.data(), lock_unlock_button_.data()})
        QWidget::setTabOrder(last, button);
}

bool DeviceController::eventFilter(QObject* watched, QEvent* event) {
    // The working view covers the whole tab, whatever its size.
    if (watched == view_ && event->type() == QEvent::Resize && working_controller_)
        working_controller_->view()->setGeometry(view_->rect());
    // The event is never consumed: the view still resizes normally.
    return QObject::eventFilter(watched, event);
}

void DeviceController::_wait_for_peripheral() {
    _post(DidStartWaitingForDeviceNotification);
    // A phone the central already lists is attached at once, with no working view.
    if (auto found = _suitable_device_in_bluetooth()) {
        device_ = std::move(found);
        _attach_device();
        return;
    }
    // The panel is hidden and every button disabled until the search ends; _end_search undoes
    // both.
    ConfigurationController::set_hidden(true);
    _set_controls_enabled(false);
    QPointer<DeviceController> self(this);
    // The callback is the working view's cancel: it ends the search and unlinks, guarded against a
    // tab already destroyed. release() leaves this tab as the owner, which frees the view in
    // _end_search or in the destructor.
    working_controller_ = WorkingController::show(own_device_name().value_or(""), [self] {
                              if (!self) return;
                              self->_end_search();
                              self->_unlink();
                          }).release();
    QWidget* cover = working_controller_->view();
    cover->setParent(view_);
    cover->setGeometry(view_->rect());
    cover->show();
    cover->raise();
    // Searches by the stored phone's id; with no phone the search gets no id.
    device_waiting_observer_ = std::make_unique<StoredPhoneSearch>(device_ ? device_->unique_id() : std::nullopt,
                                                                   [self](const std::shared_ptr<IOSDevice>& record) {
                                                                       if (self) self->_found_while_waiting(record);
                                                                   });
}

std::shared_ptr<IOSDevice> DeviceController::_suitable_device_in_bluetooth() const {
    for (const auto& record : Bluetooth::valid_devices())
        if (device_ && record->unique_id() == device_->unique_id()) return record;
    return nullptr;
}

void DeviceController::_found_while_waiting(const std::shared_ptr<IOSDevice>& record) {
    // A report after the search has ended, by cancel or an earlier find, is ignored.
    if (!working_controller_) return;
    device_ = record;
    _attach_device();
    working_controller_->animate_out();
    _end_search();
    // _end_search just enabled every button, so the ones a running feature keeps disabled are
    // disabled again.
    if (lock_unlock_button_->isChecked()) _set_controls_for_lock_unlock(true);
    device_waiting_observer_.reset();
}

void DeviceController::_end_search() {
    ConfigurationController::set_hidden(false);
    _set_controls_enabled(true);
    if (!working_controller_) return;
    // Cancel runs inside the working view's own button: the view leaves the
    // tab now and is destroyed once that click has been handled.
    QWidget* cover = working_controller_->view();
    cover->hide();
    cover->setParent(nullptr);
    // exchange nulls the member before deleteLater, so the destructor cannot delete the view a
    // second time.
    std::exchange(working_controller_, nullptr)->deleteLater();
}

// Precondition: device_ is set; every caller assigns it first.
void DeviceController::_attach_device() {
    _post(DidPairWithDeviceNotification);
    device_->save();
    Bluetooth::connect_device(device_);
    device_->set_authorized(true);
    // The panel gets the phone's current readings at once, not only at the next change.
    ConfigurationController::set_signal(device_->signal());
    ConfigurationController::set_timeout(device_->timeout());
    _setup_observing();
    _auto_enable();
}

void DeviceController::_setup_observing() {
    QPointer<DeviceController> self(this);
    // Each change posts the indicator notification, then checks self and device_ again, because an
    // observer of that notification may have unlinked or destroyed this tab.
    observer_.observe(*device_, "rssi", [self](const platform::KeyValueChange&) {
        if (!self || !self->device_) return;
        _post(DidUpdateIndicatorsNotification);
        if (self && self->device_) ConfigurationController::set_signal(self->device_->signal());
    });
    observer_.observe(*device_, "timeout", [self](const platform::KeyValueChange&) {
        if (!self || !self->device_) return;
        _post(DidUpdateIndicatorsNotification);
        if (self && self->device_) ConfigurationController::set_timeout(self->device_->timeout());
    });
    duplicates_observer_ = platform::NotificationCenter::default_center().add_observer(
        Bluetooth::DidDeleteDuplicatesNotification, [self](const platform::Notification& notification) {
            if (self) self->_duplicates_deleted(notification);
        });
}

void DeviceController::_duplicates_deleted(const platform::Notification& notification) {
    auto removed = Bluetooth::duplicates();
    // Only a sweep that removed this tab's own record matters; otherwise the tab keeps its phone.
    if (!device_ || std::find(removed.begin(), removed.end(), device_) == removed.end()) return;
    auto kept = record_of(notification);
    if (!kept) return;
    // The old record is unobserved and unauthorized first, then the decision machine is pointed at
    // the kept record before it is attached, so a running feature follows the same phone.
    _detach_device();
    device_ = std::move(kept);
    _update_decision_maker_device_if_needed();
    _attach_device();
}

void DeviceController::_update_decision_maker_device_if_needed() {
    if (decision_maker_) decision_maker_->update_device(device_);
}

void DeviceController::_auto_enable() {
    // Only at an automatic launch and only when the stored setting says the feature was on; it
    // goes through lock_unlock as a click would.
    if (Configuration::tarnwick_enabled() && !lock_unlock_button_->isChecked() && LaunchArguments::autolaunched()) {
        lock_unlock_button_->setChecked(true);
        lock_unlock(lock_unlock_button_);
    }
}

void DeviceController::_detach_device() {
    _unobserve();
    IOSDevice::clear_linked_device();
    if (device_) device_->set_authorized(false);
    device_ = nullptr;
}

void DeviceController::_unobserve() {
    device_waiting_observer_.reset();
    // exchange leaves the token empty, so the tab holds no stale registration afterwards.
    platform::NotificationCenter::default_center().remove_observer(std::exchange(duplicates_observer_, {}));
    observer_.unobserve_all();
}

void DeviceController::_unlink() {
    // The tab gives the panel up: calibration must not go on setting the
    // values from another tab's phone, nor keep the panel read-only.
    _end_calibration();
    // A search still on screen is closed so the panel and buttons come back.
    if (working_controller_) _end_search();
    _detach_device();
    _post(DidUnlinkNotification);
    // Only this tab gives up the slot; unlinking an older tab leaves a newer current one in place.
    if (current_slot() == this) current_slot() = nullptr;
}

void DeviceController::_force_cancel() {
    // The feature is switched off first, which stops the machine and releases the sleep assertion,
    // before the phone goes.
    enable(false);
    _unlink();
}

void DeviceController::unlink(QObject*) {
    _unlink();
}

void DeviceController::lock_unlock(QObject* sender) {
    const bool on = is_on(sender);
    if (on && !device_) {
        // Only an attached phone can be followed.
        lock_unlock_button_->setChecked(false);
        return;
    }
    // While the feature runs the other buttons and the panel's value controls are locked.
    _set_controls_for_lock_unlock(on);
    if (on) {
        decision_maker_ = LockUnlockDecisionMaker::create(device_);
        QPointer<DeviceController> self(this);
        decision_maker_->set_disable_lock_unlock_block([self] {
            if (self) self->_disable_lock_unlock_if_needed();
        });
        _post(DidStartWorkingNotification);
        // This stored setting is what _auto_enable reads at the next automatic launch.
        Configuration::set_tarnwick_enabled(true);
    } else {
        // The machine may be the caller (it gave up): it keeps itself alive
        // until its transition has ended.
        if (auto maker = std::exchange(decision_maker_, nullptr)) {
            maker->stop();
            maker->set_disable_lock_unlock_block(nullptr);
        }
        _post(DidStopWorkingNotification);
        Configuration::set_tarnwick_enabled(false);
    }
}

void DeviceController::enable(bool on) {
    // With no phone, enable(true) sets the toggle, lock_unlock clears it again, and the check
    // below sees false against true and returns without taking the sleep assertion.
    if (on == lock_unlock_button_->isChecked()) return;
    lock_unlock_button_->setChecked(on);
    lock_unlock(lock_unlock_button_);
    if (on != lock_unlock_button_->isChecked()) return;
    if (on) {
        TWSystemTools::preventSystemSleep();
    } else {
        TWSystemTools::allowSystemSleep();
    }
}

void DeviceController::_disable_lock_unlock_if_needed() {
    // Reached from the machine's callback; a toggle already off means nothing is running.
    if (!lock_unlock_button_->isChecked()) return;
    lock_unlock_button_->setChecked(false);
    lock_unlock(lock_unlock_button_);
}

void DeviceController::calibrate(QObject* sender) {
    const bool on = is_on(sender);
    _post(on ? DidStartCalibrationNotification : DidStopCalibrationNotification);
    // Only a button sender reaches the panel; the tab's own buttons still follow on.
    if (auto* toggle = qobject_cast<QAbstractButton*>(sender)) ConfigurationController::handle_calibrate(toggle);
    _set_controls_for_calibration(on);
}

void DeviceController::_end_calibration() {
    if (!calibrate_button_ || !calibrate_button_->isChecked()) return;
    // As when the user stops it: the values found stay.
    calibrate_button_->setChecked(false);
    calibrate(calibrate_button_);
}

void DeviceController::help(QObject*) {
    // Assigning destroys the previous guide; the new one is parented to the tab's window.
    c_ = std::make_unique<InformationWindowController>(HelpDocument, window(), HelpTitle);
}

void DeviceController::_set_controls_enabled(bool flag) {
    for (QAbstractButton* button :
         {lock_unlock_button_.data(), calibrate_button_.data(), unlink_button_.data(), help_button_.data()})
        button->setEnabled(flag);
}

void DeviceController::_set_controls_for_calibration(bool flag) {
    // During calibration only the calibrate toggle stays enabled, so it can be stopped.
    for (QAbstractButton* button : {lock_unlock_button_.data(), help_button_.data(), unlink_button_.data()})
        button->setEnabled(!flag);
}

void DeviceController::_set_controls_for_lock_unlock(bool flag) {
    // While the feature runs only the lock toggle stays enabled, and the panel locks its own
    // controls.
    for (QAbstractButton* button : {help_button_.data(), unlink_button_.data(), calibrate_button_.data()})
        button->setEnabled(!flag);
    ConfigurationController::set_controls_for_lock_unlock(flag);
}
