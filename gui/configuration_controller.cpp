/*
 * Backs the configuration panel through one instance that lives for the whole process; the static
 * entry points forward to it. The view is loaded from its interface file on first use, its outlets
 * are looked up, and key-value observers then copy each stored value into both its field and its
 * stepper. The value setters normalise a value, write it to Configuration and notify those
 * observers. While calibration is on, each incoming signal reading lowers the threshold and each
 * timeout raises the maximum timeout.
 */
#include "gui/configuration_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cstdlib>
#include <string>

#include "core/configuration.h"
#include "gui/interface_loader.h"

namespace {

// The whole number a control holds: a spin box's value, or the number at the
// start of a field's text (0 when there is none; a fraction is cut off).
std::int64_t integer_value_of(QObject* sender) {
    if (auto* spin = qobject_cast<QSpinBox*>(sender)) return spin->value();
    if (auto* field = qobject_cast<QLineEdit*>(sender)) {
        std::string text = field->text().trimmed().toStdString();
        // strtoll stops at the first non-digit, so " 12.7 " gives 12 and "abc" gives 0.
        return std::strtoll(text.c_str(), nullptr, 10);
    }
    return 0;
}

bool is_on(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    return button && button->isChecked();
}

// Shows a value in a field and a stepper without sending their actions.
void show_value(QLineEdit* field, QSpinBox* stepper, std::int64_t value) {
    if (field) field->setText(QString::number(value));
    if (stepper) {
        // Blocking the stepper's signals keeps the value shown from re-entering the value
        // handlers.
        QSignalBlocker quiet(stepper);
        stepper->setValue(static_cast<int>(value));
    }
}

}  // namespace

ConfigurationController::ConfigurationController() = default;

ConfigurationController::~ConfigurationController() {
    // Observers are removed before the outlets they write into can go away.
    followers_.unobserve_all();
    // A view that no device tab took over belongs to the panel.
    if (view_ && !view_->parentWidget()) delete view_.data();
}

ConfigurationController& ConfigurationController::shared() {
    // Lives until the process ends: every device tab of the run shows its view.
    static ConfigurationController* instance = new ConfigurationController;
    return *instance;
}

QWidget* ConfigurationController::view() {
    return shared().panel_view();
}
void ConfigurationController::set_signal(std::int64_t signal) {
    shared()._update_signal(signal);
}
void ConfigurationController::set_timeout(std::int64_t seconds) {
    shared()._update_timeout(seconds);
}
void ConfigurationController::set_hidden(bool flag) {
    shared()._set_hidden(flag);
}
void ConfigurationController::set_controls_for_lock_unlock(bool flag) {
    shared()._set_controls_for_lock_unlock(flag);
}
void ConfigurationController::handle_calibrate(QAbstractButton* toggle) {
    // The cast picks the member overload that takes a QObject*, instead of calling this static
    // function again.
    shared().handle_calibrate(static_cast<QObject*>(toggle));
}

QWidget* ConfigurationController::panel_view() {
    if (!view_) {
        view_ = InterfaceLoader::load(NibName, this);
        // This runs only on the load that creates the view, so outlets and observers are set up
        // once.
        view_did_load();
    }
    return view_;
}

QWidget* ConfigurationController::window() {
    return panel_view()->window();
}

void ConfigurationController::view_did_load() {
    current_signal_field_1_ = InterfaceLoader::outlet<QLabel>(view_, "current_signal_field_1");
    current_signal_field_2_ = InterfaceLoader::outlet<QLabel>(view_, "current_signal_field_2");
    current_timeout_field_ = InterfaceLoader::outlet<QLabel>(view_, "current_timeout_field");
    signal_lock_field_ = InterfaceLoader::outlet<QLineEdit>(view_, "signal_lock_field");
    signal_unlock_field_ = InterfaceLoader::outlet<QLineEdit>(view_, "signal_unlock_field");
    signal_lock_stepper_ = InterfaceLoader::outlet<QSpinBox>(view_, "signal_lock_stepper");
    signal_unlock_stepper_ = InterfaceLoader::outlet<QSpinBox>(view_, "signal_unlock_stepper");
    max_timeout_field_ = InterfaceLoader::outlet<QLineEdit>(view_, "max_timeout_field");
    max_timeout_stepper_ = InterfaceLoader::outlet<QSpinBox>(view_, "max_timeout_stepper");
    lock_on_timeout_checkbox_ = InterfaceLoader::outlet<QCheckBox>(view_, "lock_on_timeout_checkbox");
    lock_on_signal_checkbox_ = InterfaceLoader::outlet<QCheckBox>(view_, "lock_on_signal_checkbox");
    unlock_on_signal_checkbox_ = InterfaceLoader::outlet<QCheckBox>(view_, "unlock_on_signal_checkbox");
    _setup_gui();
}

void ConfigurationController::_setup_gui() {
    // The view's place is given by the layout of the tab that shows it.
    _follow_values();
    _setup_checkboxes();
    _setup_values();
}

void ConfigurationController::_follow_values() {
    followers_.observe(observable_, "threshold_value", [this](const platform::KeyValueChange& change) {
        std::int64_t value = change.new_value.as_integer();
        show_value(signal_lock_field_, signal_lock_stepper_, value);
        show_value(signal_unlock_field_, signal_unlock_stepper_, value);
    });
    followers_.observe(observable_, "max_timeout_value", [this](const platform::KeyValueChange& change) {
        show_value(max_timeout_field_, max_timeout_stepper_, change.new_value.as_integer());
    });
}

void ConfigurationController::_setup_checkboxes() {
    lock_on_timeout_checkbox_->setChecked(Configuration::lock_on_timeout());
    lock_on_signal_checkbox_->setChecked(Configuration::lock_on_signal());
    // This branch goes through _enable_unlock or _disable_unlock, which also write the stored
    // value back to Configuration.
    if (Configuration::unlock_on_signal()) {
        _enable_unlock();
    } else {
        _disable_unlock();
    }
}

void ConfigurationController::_setup_values() {
    set_threshold_value(Configuration::threshold());
    set_max_timeout_value(Configuration::max_timeout());
}

void ConfigurationController::set_threshold_value(std::int64_t value) {
    // The old value is announced before it changes and the new one after it is stored; the
    // threshold observer shows one value in both the lock and the unlock controls.
    observable_.will_change("threshold_value", platform::Value(threshold_value_));
    threshold_value_ = _normalized_value(value);
    Configuration::set_threshold(threshold_value_);
    observable_.did_change("threshold_value", platform::Value(threshold_value_));
}

void ConfigurationController::set_max_timeout_value(std::int64_t value) {
    observable_.will_change("max_timeout_value", platform::Value(max_timeout_value_));
    max_timeout_value_ = _normalized_value(value);
    Configuration::set_max_timeout(max_timeout_value_);
    observable_.did_change("max_timeout_value", platform::Value(max_timeout_value_));
}

void ConfigurationController::handle_threshold(QObject* sender) {
    set_threshold_value(integer_value_of(sender));
}

void ConfigurationController::handle_max_timeout(QObject* sender) {
    set_max_timeout_value(integer_value_of(sender));
}

void ConfigurationController::handle_lock_on_timeout(QObject* sender) {
    Configuration::set_lock_on_timeout(is_on(sender));
}

void ConfigurationController::handle_lock_on_signal(QObject* sender) {
    Configuration::set_lock_on_signal(is_on(sender));
}

void ConfigurationController::handle_unlock_on_signal(QObject* sender) {
    if (is_on(sender)) {
        _enable_unlock();
    } else {
        _disable_unlock();
    }
}

void ConfigurationController::_enable_unlock() {
    unlock_on_signal_checkbox_->setChecked(true);
    Configuration::set_unlock_on_signal(true);
}

void ConfigurationController::_disable_unlock() {
    Configuration::set_unlock_on_signal(false);
    unlock_on_signal_checkbox_->setChecked(false);
}

void ConfigurationController::_update_signal(std::int64_t signal) {
    current_signal_field_1_->setText(QString::number(signal));
    current_signal_field_2_->setText(QString::number(signal));
    signal_ = signal;
    _calibrate_signal();
}

void ConfigurationController::_update_timeout(std::int64_t seconds) {
    // Only the value shown is capped at MaxShownTimeout; calibration receives the raw seconds.
    current_timeout_field_->setText(QString::number(seconds > MaxShownTimeout ? MaxShownTimeout : seconds));
    timeout_ = seconds;
    _calibrate_timeout();
}

void ConfigurationController::handle_calibrate(QObject* sender) {
    bool on = is_on(sender);
    // Turning calibration on opens a new guide window, and replacing c_ destroys any earlier one.
    if (on) c_ = std::make_unique<InformationWindowController>("calibration", window(), "Auto-calibration guide", true);
    _set_calibrate(on);
}

void ConfigurationController::_set_calibrate(bool flag) {
    _set_controls_for_calibration(flag);
    if (flag) {
        // Starting values that the first readings replace: any timeout exceeds 0-2, and the
        // minimum signal starts at 100.
        max_timeout_ = 0;
        min_signal_ = 100;
        calibrate_ = true;
    } else {
        calibrate_ = false;
    }
}

void ConfigurationController::_calibrate_signal() {
    // Nothing happens until calibration is on and at least one reading has arrived.
    if (!calibrate_ || !signal_) return;
    if (*signal_ < min_signal_) min_signal_ = *signal_;
    // The threshold stays 2 below the lowest reading seen: readings 60, 55 and 58 give thresholds
    // 58, 53 and 53.
    set_threshold_value(min_signal_ - 2);
}

void ConfigurationController::_calibrate_timeout() {
    if (!calibrate_ || !timeout_) return;
    // After each reading, the maximum is at least the reading plus 2: from 0, timeout 5 gives 7, 6
    // gives 8, and 4 leaves 8.
    if (*timeout_ > max_timeout_ - 2) max_timeout_ = *timeout_ + 2;
    set_max_timeout_value(max_timeout_);
}

void ConfigurationController::_set_value_controls(bool locked) {
    for (QWidget* control :
         {static_cast<QWidget*>(signal_lock_stepper_), static_cast<QWidget*>(signal_unlock_stepper_),
          static_cast<QWidget*>(max_timeout_stepper_), static_cast<QWidget*>(lock_on_signal_checkbox_),
          static_cast<QWidget*>(unlock_on_signal_checkbox_), static_cast<QWidget*>(lock_on_timeout_checkbox_)})
        control->setEnabled(!locked);
    for (QLineEdit* field : {signal_lock_field_.data(), signal_unlock_field_.data(), max_timeout_field_.data()}) {
        field->setReadOnly(locked);
        // A field that takes no typing looks it: the window's background
        // instead of the white of a field to type in.
        QPalette palette = field->palette();
        const QPalette style = QApplication::palette(field);
        for (auto group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::Base, style.color(group, locked ? QPalette::Window : QPalette::Base));
        field->setPalette(palette);
    }
}

void ConfigurationController::_set_controls_for_calibration(bool flag) {
    // Calibration locks the same controls as lock/unlock does, and in addition colours the value
    // fields' text.
    _set_value_controls(flag);
    for (QLineEdit* field : {signal_lock_field_.data(), signal_unlock_field_.data(), max_timeout_field_.data()}) {
        QPalette palette = field->palette();
        // Blue marks values that calibration is finding; otherwise the
        // style's own text colour (black on a light desktop).
        palette.setColor(QPalette::Text, flag ? QColor(Qt::blue) : QApplication::palette(field).color(QPalette::Text));
        field->setPalette(palette);
    }
}

void ConfigurationController::_set_controls_for_lock_unlock(bool flag) {
    _set_value_controls(flag);
}

void ConfigurationController::_set_hidden(bool flag) {
    // Asking for the panel's view loads it first if it has not been loaded yet.
    panel_view()->setHidden(flag);
}
