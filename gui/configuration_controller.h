#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>

#include "gui/information_window_controller.h"
#include "lib/range.h"
#include "platform/observation/key_value_observer.h"
#include "platform/observation/observable.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QWidget;

// The settings and calibration panel of the linked phone's tab: the signal
// threshold, the maximum timeout and the three rules, the phone's live
// signal and silence, and the auto-calibration that sets the threshold 2
// below the weakest signal and the maximum timeout 2 seconds above the
// longest silence seen while it runs. Every change is stored at once.
//
// One panel exists per run, reached through the class-level operations; its
// view comes from the interface file "Configuration" on the first request.
// The value fields and steppers follow the announcements of the observable
// properties threshold_value and max_timeout_value; nothing else writes them.
class ConfigurationController : public QObject {
    Q_OBJECT

public:
    static constexpr const char* NibName = "Configuration";
    static constexpr IntRange ValueRange{5, 99};
    // The largest number of seconds the silence field shows.
    static constexpr std::int64_t MaxShownTimeout = 99;

    // A panel of its own; the program uses only the shared one.
    ConfigurationController();
    ~ConfigurationController() override;

    static ConfigurationController& shared();
    static QWidget* view();
    static void set_signal(std::int64_t signal);
    static void set_timeout(std::int64_t seconds);
    static void set_hidden(bool flag);
    static void handle_calibrate(QAbstractButton* toggle);
    static void set_controls_for_lock_unlock(bool flag);

    // This panel's view, loaded on the first request.
    QWidget* panel_view();
    // The window that holds the view; the parent of the calibration guide.
    QWidget* window();

    std::int64_t threshold_value() const { return threshold_value_; }
    void set_threshold_value(std::int64_t value);
    std::int64_t max_timeout_value() const { return max_timeout_value_; }
    void set_max_timeout_value(std::int64_t value);
    platform::Observable& observable() { return observable_; }

    std::optional<std::int64_t> signal() const { return signal_; }
    std::optional<std::int64_t> timeout() const { return timeout_; }
    bool calibrate() const { return calibrate_; }
    std::int64_t min_signal() const { return min_signal_; }
    std::int64_t max_timeout() const { return max_timeout_; }
    // The last calibration guide, kept while its sheet may be up.
    InformationWindowController* c() const { return c_.get(); }

    void _update_signal(std::int64_t signal);
    void _update_timeout(std::int64_t seconds);
    void _set_controls_for_lock_unlock(bool flag);
    void _set_hidden(bool flag);

public slots:
    void handle_threshold(QObject* sender);
    void handle_max_timeout(QObject* sender);
    void handle_lock_on_timeout(QObject* sender);
    void handle_lock_on_signal(QObject* sender);
    void handle_unlock_on_signal(QObject* sender);
    void handle_calibrate(QObject* sender);

private:
    void view_did_load();
    void _setup_gui();
    void _follow_values();
    void _setup_checkboxes();
    void _setup_values();
    static std::int64_t _normalized_value(std::int64_t value) { return ValueRange._closest_value_to(value); }
    void _enable_unlock();
    void _disable_unlock();
    void _set_calibrate(bool flag);
    void _calibrate_signal();
    void _calibrate_timeout();
    void _set_controls_for_calibration(bool flag);
    void _set_value_controls(bool locked);

    platform::Observable observable_{"threshold_value", "max_timeout_value"};
    platform::KeyValueObserver followers_;
    QPointer<QWidget> view_;

    QPointer<QLabel> current_signal_field_1_;
    QPointer<QLabel> current_signal_field_2_;
    QPointer<QLabel> current_timeout_field_;
    QPointer<QLineEdit> signal_lock_field_;
    QPointer<QLineEdit> signal_unlock_field_;
    QPointer<QSpinBox> signal_lock_stepper_;
    QPointer<QSpinBox> signal_unlock_stepper_;
    QPointer<QLineEdit> max_timeout_field_;
    QPointer<QSpinBox> max_timeout_stepper_;
    QPointer<QCheckBox> lock_on_timeout_checkbox_;
    QPointer<QCheckBox> lock_on_signal_checkbox_;
    QPointer<QCheckBox> unlock_on_signal_checkbox_;

    std::int64_t threshold_value_ = 0;
    std::int64_t max_timeout_value_ = 0;
    std::optional<std::int64_t> signal_;
    std::optional<std::int64_t> timeout_;
    bool calibrate_ = false;
    std::int64_t min_signal_ = 100;
    std::int64_t max_timeout_ = 0;
    std::unique_ptr<InformationWindowController> c_;
};
