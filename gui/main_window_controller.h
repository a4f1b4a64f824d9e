#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTableView>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "core/ios_device.h"
#include "gui/device_controller.h"
#include "gui/device_table_model.h"
#include "gui/views/navigating_tab_view.h"
#include "gui/views/scan_indicator.h"
#include "platform/notifications/notification_center.h"

class QModelIndex;
class QWidget;

// The application's one main window: the list of phones the central has
// found, and the tab of the linked phone. A double click on a phone links it,
// once a valid login password is stored and, for a low charge, once the user
// confirms. The window follows the central's state, and when Bluetooth goes
// off or is unsupported it unlinks the phone, empties the list and says so in
// a sheet. It floats above ordinary windows; closing it only hides it.
//
// Created once at start by its owner; the status menu and the password sheet
// reach it through the class-level operations. Main thread only.
class MainWindowController : public QObject {
    Q_OBJECT

public:
    static constexpr const char* WindowNibName = "Window";
    static constexpr const char* SIGNAL_COLUMN_IDENTIFER = "SIGNAL_COLUMN_IDENTIFER";
    static constexpr const char* NAME_COLUMN_IDENTIFIER = "NAME_COLUMN_IDENTIFIER";
    static constexpr const char* CHARGE_COLUMN_IDENTIFIER = "CHARGE_COLUMN_IDENTIFIER";
    static constexpr const char* MAIN_WINDOW_TAB_IDENTIFIER = "MAIN_WINDOW_TAB_IDENTIFIER";
    static constexpr const char* DEVICE_TAB_IDENTIFIER = "DEVICE_TAB_IDENTIFIER";
    static constexpr const char* MainWindowTitle = "Tarnwick";
    static constexpr const char* DeviceTabTitlePrefix = "Tarnwick setup for ";
    static constexpr QSize MainTabSize{365, 298};
    static constexpr QSize DeviceTabSize{442, 160};
    // The lowest charge, in percent, linked without asking.
    static constexpr int LowCharge = 10;

    MainWindowController();
    ~MainWindowController() override;

    // The class-level side: the instance's window shown, and the window.
    static void show_current_window();
    static QWidget* window();
    // How the unsupported sheet ends the application; the start-up may set
    // it, and it defaults to leaving the event loop.
    static void set_terminate(std::function<void()> terminate);

    void load_main_window();
    void load_linked_device();
    // Brings the window to the front and gives it the focus.
    void show_window();
    QWidget* main_window() const { return window_; }

    int numberOfRowsInTableView() const;
    QVariant tableView_objectValueForTableColumn_row(const QString& column_identifier, int row) const;
    // A phone's value in the column of that identifier: its signal, name or
    // formatted charge; invalid for any other column.
    static QVariant cell_value(const QString& column_identifier, const IOSDevice& device);
    // What the column of that identifier shows.
    static DeviceTableModel::Shows column_shows(const QString& column_identifier);

    QTableView* devices_table() const { return devices_table_; }
    NavigatingTabView* tabs() const { return tabs_; }
    ScanIndicator* scan_indicator() const { return scan_indicator_; }
    QLabel* status_label() const { return status_label_; }
    DeviceController* device_controller() const { return device_controller_.get(); }

public slots:
    // The table's double-click action.
    void link(QObject* sender);

private:
    static MainWindowController* _shared();
    void awake_from_nib();
    void _setup_bluetooth_observing();
    void _select_device_tab();
    void _select_main_tab();
    std::shared_ptr<IOSDevice> _selected_device() const;
    void _load_linked_device();
    void _update_device_tab_window_title(const std::string& name);
    void _reset_bluetooth_and_reload();
    void _notify_about_bluetooth_off();
    void _notify_about_bluetooth_unsupported();
    void _check_password_and_attach();
    void _ask_for_password();
    void _check_charge_and_attach();
    void _attach(const std::shared_ptr<IOSDevice>& device);
    void _bluetooth_gone(const std::string& status);
    void _start_scan_indicator();
    void _stop_scan_indicator();

    QPointer<QWidget> window_;
    QPointer<QTableView> devices_table_;
    QPointer<NavigatingTabView> tabs_;
    QPointer<ScanIndicator> scan_indicator_;
    QPointer<QLabel> status_label_;
    DeviceTableModel* model_ = nullptr;
    std::unique_ptr<DeviceController> device_controller_;
    std::vector<platform::Observation> bluetooth_observers_;
    platform::ObserverToken unlink_observer_;
    // The phone being linked: the row the user double-clicked, held from
    // the click to the end of the linking.
    std::shared_ptr<IOSDevice> linking_device_;
    // The stored password of a linking is being checked.
    bool checking_password_ = false;
    bool awoken_ = false;
    bool main_window_loaded_ = false;
    bool linked_device_loaded_ = false;
};
