#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

#include "core/ios_device.h"
#include "gui/information_window_controller.h"
#include "gui/stored_phone_search.h"
#include "gui/working_controller.h"
#include "platform/notifications/notification_center.h"
#include "platform/observation/key_value_observer.h"

class LockUnlockDecisionMaker;
class QWidget;

// The tab of the linked phone: it stores the phone as the linked one, keeps
// it connected and followed, embeds the one settings panel, switches locking
// and unlocking on and off (the decision machine lives exactly while its
// toggle is on), runs calibration and unlinks the phone. At start it seeks
// the stored phone behind a working view until the central lists it.
//
// One controller per linked phone, owned by the main window; the status menu
// reaches the live one through the class-level operations. Main thread only.
class DeviceController : public QObject {
    Q_OBJECT

public:
    // The program's state, posted with no object on the default centre.
    static inline const std::string DidPairWithDeviceNotification = "DeviceControllerDidPairWithDeviceNotification";
    static inline const std::string DidUnlinkNotification = "DeviceControllerDidUnlinkNotification";
    static inline const std::string DidStartWorkingNotification = "DeviceControllerDidStartWorkingNotification";
    // Named without the class prefix, unlike the others; observers use the
    // constant.
    static inline const std::string DidStopWorkingNotification = "DidStopWorkingNotification";
    static inline const std::string DidStartWaitingForDeviceNotification =
        "DeviceControllerDidStartWaitingForDeviceNotification";
    static inline const std::string DidUpdateIndicatorsNotification = "DeviceControllerDidUpdateIndicatorsNotification";
    static inline const std::string DidStartCalibrationNotification = "DeviceControllerDidStartCalibrationNotification";
    static inline const std::string DidStopCalibrationNotification = "DeviceControllerDidStopCalibrationNotification";

    static constexpr const char* NibName = "Device";
    static constexpr const char* HelpDocument = "help";
    static constexpr const char* HelpTitle = "Tarnwick Help";

    // A tab for `device`; it becomes the current one and takes over the
    // settings panel.
    explicit DeviceController(std::shared_ptr<IOSDevice> device);
    ~DeviceController() override;

    // The live controller: none before the first one and after an unlink.
    static DeviceController* current();
    static void turn_on();
    static void turn_off();
    static void unlink();
    // None when no controller is current.
    static std::optional<std::string> device_name();
    static std::optional<int> device_signal();
    static std::optional<int> device_timeout();
    // Switches the feature off and unlinks the current phone; nothing when
    // no controller is current.
    static void force_cancel();

    void wait_for_peripheral();
    void attach_device();
    // Switches locking and unlocking on or off from outside the tab, taking
    // or releasing the sleep assertion; nothing when already so.
    void enable(bool on);

    // The phone's name (the instance side of device_name()).
    std::optional<std::string> own_device_name() const;
    const std::shared_ptr<IOSDevice>& device() const { return device_; }
    QWidget* view() const { return view_; }
    QWidget* window() const;
    const std::shared_ptr<LockUnlockDecisionMaker>& decision_maker() const { return decision_maker_; }
    WorkingController* working_controller() const { return working_controller_; }
    InformationWindowController* c() const { return c_.get(); }

    QAbstractButton* lock_unlock_button() const { return lock_unlock_button_; }
    QAbstractButton* calibrate_button() const { return calibrate_button_; }
    QAbstractButton* unlink_button() const { return unlink_button_; }
    QAbstractButton* help_button() const { return help_button_; }

public slots:
    void lock_unlock(QObject* sender);
    void calibrate(QObject* sender);
    void unlink(QObject* sender);
    void help(QObject* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _wait_for_peripheral();
    std::shared_ptr<IOSDevice> _suitable_device_in_bluetooth() const;
    void _found_while_waiting(const std::shared_ptr<IOSDevice>& record);
    void _end_search();
    void _attach_device();
    void _setup_observing();
    void _duplicates_deleted(const platform::Notification& notification);
    void _update_decision_maker_device_if_needed();
    void _auto_enable();
    void _detach_device();
    void _unobserve();
    void _unlink();
    void _force_cancel();
    void _disable_lock_unlock_if_needed();
    // Stops a running calibration through the tab's own toggle.
    void _end_calibration();
    void _replace_placeholder();
    void _set_controls_enabled(bool flag);
    void _set_controls_for_calibration(bool flag);
    void _set_controls_for_lock_unlock(bool flag);
    static void _post(const std::string& name);

    std::shared_ptr<IOSDevice> device_;
    std::shared_ptr<LockUnlockDecisionMaker> decision_maker_;
    QPointer<WorkingController> working_controller_;
    platform::ObserverToken duplicates_observer_;
    std::unique_ptr<StoredPhoneSearch> device_waiting_observer_;
    std::unique_ptr<InformationWindowController> c_;
    platform::KeyValueObserver observer_;

    QPointer<QWidget> view_;
    QPointer<QWidget> placeholder_;
    QPointer<QAbstractButton> lock_unlock_button_;
    QPointer<QAbstractButton> calibrate_button_;
    QPointer<QAbstractButton> unlink_button_;
    QPointer<QAbstractButton> help_button_;
};
