/*
 * Drives the main window: a table of the phones Bluetooth finds, a tab for the linked phone, and
 * the steps from a double click on a row to a linked phone. The constructor subscribes to
 * Bluetooth notifications, loads the window and its outlets, then records itself as the shared
 * controller that the static calls reach. Linking runs a password check, a charge check and the
 * attach in turn. Each step finds the chosen phone again in Bluetooth's valid list, since sheets
 * and the asynchronous check let that list change in between. An unlink switches back to the main
 * tab, drops the device controller and empties the list.
 */
#include "gui/main_window_controller.h"

#include <string.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "core/bluetooth.h"
#include "core/system_tools/tw_system_tools.h"
#include "gui/alert.h"
#include "gui/device_table_model.h"
#include "gui/interface_loader.h"
#include "gui/outside_text.h"
#include "gui/password_controller.h"
#include "gui/sheet.h"
#include "gui/views/navigating_tab_view.h"
#include "gui/views/scan_indicator.h"
#include "lib/localizer.h"

namespace {

QPointer<MainWindowController>& shared_slot() {
    // A QPointer, so _shared() returns null once the controller has been destroyed.
    static QPointer<MainWindowController> shared;
    return shared;
}

std::function<void()>& terminate_slot() {
    // By default this quits the Qt application; set_terminate replaces it, and the
    // unsupported-Bluetooth alert calls whatever is set.
    static std::function<void()> terminate = [] { QCoreApplication::quit(); };
    return terminate;
}

QStringList localized(const QStringList& texts) {
    QStringList out;
    for (const QString& text : texts) out << QString::fromStdString(_(text.toStdString()));
    return out;
}

}  // namespace

MainWindowController::MainWindowController() {
    _setup_bluetooth_observing();
    window_ = InterfaceLoader::load(WindowNibName, this);
    devices_table_ = InterfaceLoader::outlet<QTableView>(window_, "devices_table");
    tabs_ = InterfaceLoader::outlet<NavigatingTabView>(window_, "tabs");
    scan_indicator_ = InterfaceLoader::outlet<ScanIndicator>(window_, "scan_indicator");
    status_label_ = InterfaceLoader::outlet<QLabel>(window_, "status_label");
    awake_from_nib();
    // The window stays above other windows, and close() hides it until show_window is called.
    window_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window_->close();
    // Registered last, so static callers reach the controller only once all of it has been set up.
    shared_slot() = this;
}

MainWindowController::~MainWindowController() {
    // The observers are dropped first, so no notification reaches the controller while it is being
    // torn down.
    bluetooth_observers_.clear();
    platform::NotificationCenter::default_center().remove_observer(std::exchange(unlink_observer_, {}));
    // The tab goes first, so it hands the settings panel back before the
    // window takes its views with it.
    device_controller_.reset();
    delete window_.data();
}

void MainWindowController::awake_from_nib() {
    // The flag makes a second call do nothing instead of making a second model and a second
    // double-click connection.
    if (awoken_) return;
    awoken_ = true;
    // The handler reads model_ only when a row is double-clicked, which happens after the model
    // below exists.
    connect(devices_table_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // One linking at a time: the phone clicked first waits for its
        // password check.
        if (checking_password_) return;
        // A click below the rows (an invalid index) or on a row past the list leaves
        // linking_device_ null, and link() then does nothing.
        linking_device_ = nullptr;
        // The phone on the row the user sees.
        const auto& devices = model_->devices();
        if (index.isValid() && index.row() < static_cast<int>(devices.size())) linking_device_ = devices[index.row()];
        link(devices_table_);
    });
    // The column identifiers and titles come from dynamic properties of the table in the interface
    // file. Bluetooth::valid_devices is the list source, and column_shows maps each identifier to
    // what it shows.
    model_ = new DeviceTableModel(devices_table_->property("column_identifiers").toStringList(),
                                  localized(devices_table_->property("column_titles").toStringList()),
                                  &Bluetooth::valid_devices, &MainWindowController::column_shows, this);
    devices_table_->setModel(model_);
    // The table's corner button has no text of its own to announce.
    if (auto* corner = devices_table_->findChild<QAbstractButton*>())
        corner->setAccessibleName(QString::fromStdString(_("Select all")));
    // Column 1 stretches to fill the remaining width of the table.
    devices_table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Titles and sizes are stored on the tab view under each tab's identifier.
    tabs_->setWindowTitle_forIdentifier(MainWindowTitle, MAIN_WINDOW_TAB_IDENTIFIER);
    tabs_->setSize_forIdentifier(MainTabSize, MAIN_WINDOW_TAB_IDENTIFIER);
    tabs_->setSize_forIdentifier(DeviceTabSize, DEVICE_TAB_IDENTIFIER);
}

MainWindowController* MainWindowController::_shared() {
    return shared_slot();
}

void MainWindowController::show_current_window() {
    if (auto* controller = _shared()) controller->show_window();
}

QWidget* MainWindowController::window() {
    auto* controller = _shared();
    return controller ? controller->main_window() : nullptr;
}

void MainWindowController::set_terminate(std::function<void()> terminate) {
    terminate_slot() = std::move(terminate);
}

void MainWindowController::load_main_window() {
    // std::exchange returns the old flag, so only the first call selects the main tab;
    // load_linked_device below works the same way.
    if (std::exchange(main_window_loaded_, true)) return;
    _select_main_tab();
}

void MainWindowController::load_linked_device() {
    if (std::exchange(linked_device_loaded_, true)) return;
    _load_linked_device();
}

void MainWindowController::show_window() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// The rows are the central's valid phones as the table last read them: the
// list is kept from one reload to the next, not read again for every cell.
int MainWindowController::numberOfRowsInTableView() const {
    return static_cast<int>(model_->devices().size());
}

QVariant MainWindowController::tableView_objectValueForTableColumn_row(const QString& column_identifier,
                                                                       int row) const {
    const auto& devices = model_->devices();
    // A row outside the list, negative rows included, gets an invalid value.
    if (row < 0 || row >= static_cast<int>(devices.size())) return {};
    return cell_value(column_identifier, *devices[row]);
}

QVariant MainWindowController::cell_value(const QString& column_identifier, const IOSDevice& device) {
    return DeviceTableModel::value(column_shows(column_identifier), device);
}

DeviceTableModel::Shows MainWindowController::column_shows(const QString& column_identifier) {
    // Any other identifier shows nothing, which DeviceTableModel::value turns into an invalid
    // value.
    if (column_identifier == SIGNAL_COLUMN_IDENTIFER) return DeviceTableModel::Shows::signal;
    if (column_identifier == NAME_COLUMN_IDENTIFIER) return DeviceTableModel::Shows::name;
    if (column_identifier == CHARGE_COLUMN_IDENTIFIER) return DeviceTableModel::Shows::charge;
    return DeviceTableModel::Shows::nothing;
}

void MainWindowController::_setup_bluetooth_observing() {
    auto& center = platform::NotificationCenter::default_center();
    // Every subscription made here is kept in bluetooth_observers_, which the destructor clears.
    auto observe = [&](const std::string& name, std::function<void()> act) {
        bluetooth_observers_.push_back(
            center.observe(name, [act = std::move(act)](const platform::Notification&) { act(); }));
    };
    observe(Bluetooth::DidStartScanningNotification, [this] {
        status_label_->setText(QString::fromStdString(_("Scanning for devices...")));
        _start_scan_indicator();
    });
    // Power off and lack of support take the same steps and differ only in the status text and the
    // alert that follows.
    observe(Bluetooth::DidDetectBluetoothPoweredOff, [this] {
        _bluetooth_gone(_("Powered Off."));
        _notify_about_bluetooth_off();
    });
    observe(Bluetooth::DidDetectBluetoothUnsupported, [this] {
        _bluetooth_gone(_("Unsupported."));
        _notify_about_bluetooth_unsupported();
    });
    // What may change the rows reads the list again, and reloads it when its
    // rows changed; a report of one phone changes its own cells only (a new
    // charge shows with it as well), at the table's next refresh.
    for (const std::string* name :
         {&Bluetooth::DidFindDeviceNotification, &Bluetooth::DidUpdateNameForDeviceNotification,
          &Bluetooth::DidUpdateUniqueIDForDeviceNotification, &Bluetooth::DidDeleteDuplicatesNotification})
        observe(*name, [this] { model_->update_data(); });
    // RSSI reports carry the phone as the notification's object; any_cast to a pointer returns
    // null for any other type, so such a post is ignored.
    bluetooth_observers_.push_back(
        center.observe(Bluetooth::DidUpdateRSSIForDeviceNotification, [this](const platform::Notification& posted) {
            if (const auto* device = std::any_cast<std::shared_ptr<IOSDevice>>(&posted.object))
                model_->device_changed(*device);
        }));
}

void MainWindowController::_bluetooth_gone(const std::string& status) {
    DeviceController::force_cancel();
    status_label_->setText(QString::fromStdString(status));
    _stop_scan_indicator();
    _reset_bluetooth_and_reload();
}

void MainWindowController::_start_scan_indicator() {
    scan_indicator_->start();
    scan_indicator_->show();
}

void MainWindowController::_stop_scan_indicator() {
    scan_indicator_->hide();
    scan_indicator_->stop();
}

void MainWindowController::_reset_bluetooth_and_reload() {
    // The list is cleared before the reload, so the model reads it as it is after clearing.
    Bluetooth::clear_devices();
    model_->reload_data();
}

void MainWindowController::_select_main_tab() {
    tabs_->selectTabViewItemWithIdentifier(MAIN_WINDOW_TAB_IDENTIFIER);
}

void MainWindowController::_load_linked_device() {
    // The phone linked before comes from IOSDevice::linked_device, and its controller waits for
    // the peripheral instead of attaching at once.
    device_controller_ = std::make_unique<DeviceController>(IOSDevice::linked_device());
    device_controller_->wait_for_peripheral();
    _select_device_tab();
}

void MainWindowController::_update_device_tab_window_title(const std::string& name) {
    // The name is the phone's own: on one line, elided, and with Qt's
    // modified-mark placeholder "[*]" kept as text.
    QString shown = QString::fromStdString(OutsideText::name_for(name));
    // Qt reads "[*][*]" in a window title as a literal "[*]", so a name "A[*]" becomes "A[*][*]"
    // and shows as "A[*]".
    shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    tabs_->setWindowTitle_forIdentifier(QString::fromUtf8(DeviceTabTitlePrefix) + shown, DEVICE_TAB_IDENTIFIER);
}

void MainWindowController::_select_device_tab() {
    std::puts("select device tab");
    std::fflush(stdout);
    // A phone with no name of its own gets the prefix alone.
    _update_device_tab_window_title(device_controller_->own_device_name().value_or(""));
    NavigatingTabView::setView_forTabViewItem(device_controller_->view(),
                                              tabs_->tabViewItemWithIdentifier(DEVICE_TAB_IDENTIFIER));
    tabs_->selectTabViewItemWithIdentifier(DEVICE_TAB_IDENTIFIER);
    auto& center = platform::NotificationCenter::default_center();
    // An earlier unlink observer is dropped, so that each unlink is answered once.
    center.remove_observer(unlink_observer_);
    unlink_observer_ =
        center.add_observer(DeviceController::DidUnlinkNotification, [this](const platform::Notification&) {
            _select_main_tab();
            // The observer removes itself and leaves unlink_observer_ empty.
            platform::NotificationCenter::default_center().remove_observer(std::exchange(unlink_observer_, {}));
            // The tab is still inside its unlink: it goes once that has ended,
            // its view out of the window at once.
            if (auto* controller = device_controller_.release()) {
                if (QWidget* view = controller->view()) {
                    view->hide();
                    // Hidden and unparented, so the view leaves the window now rather than when
                    // the controller is deleted.
                    view->setParent(nullptr);
                }
                controller->deleteLater();
            }
            _reset_bluetooth_and_reload();
        });
}

void MainWindowController::link(QObject*) {
    // The double click hit no phone, or one whose charge is not read yet: no
    // password is asked for a phone that cannot be linked yet.
    if (!linking_device_ || linking_device_->charge() == -1) {
        linking_device_ = nullptr;
        return;
    }
    _check_password_and_attach();
}

std::shared_ptr<IOSDevice> MainWindowController::_selected_device() const {
    // The phone the user double-clicked, while the list still holds it: a
    // list that changed under a sheet never links another phone instead.
    auto devices = Bluetooth::valid_devices();
    // The list is read fresh from Bluetooth rather than from the model. Phones are compared by
    // shared pointer, so a phone that is now held in a different record does not match.
    if (!linking_device_ || std::find(devices.begin(), devices.end(), linking_device_) == devices.end()) return nullptr;
    return linking_device_;
}

void MainWindowController::_check_password_and_attach() {
    auto password = TWSystemTools::passwordFromKeychain();
    // No stored password, or an empty one, goes straight to the password sheet.
    if (!password || password->empty()) {
        _ask_for_password();
        return;
    }
    // The check takes the system seconds when the stored password is no
    // longer right: the window goes on meanwhile, and the linking waits.
    checking_password_ = true;
    // The handler may run after the controller is gone; the QPointer turns that case into a no-op.
    QPointer<MainWindowController> self(this);
    TWSystemTools::isPasswordValid_completionHandler(*password, [self](bool valid) {
        if (!self) return;
        self->checking_password_ = false;
        // The list was emptied meanwhile (Bluetooth went off): nothing to link.
        if (!self->_selected_device()) {
            self->linking_device_ = nullptr;
            return;
        }
        if (valid) {
            self->_check_charge_and_attach();
        } else {
            self->_ask_for_password();
        }
    });
    // The password's bytes in this local are zeroed once the check has been started with it.
    explicit_bzero(password->data(), password->size());
}

void MainWindowController::_ask_for_password() {
    QPointer<MainWindowController> self(this);
    // Cancelling forgets the phone; confirming goes on to the charge check, which finds the phone
    // again.
    PasswordController::show_in_sheet_for_window(
        window_,
        [self] {
            if (self) self->linking_device_ = nullptr;
        },
        [self] {
            if (self) self->_check_charge_and_attach();
        });
}

void MainWindowController::_check_charge_and_attach() {
    auto device = _selected_device();
    // The phone is found and its charge checked again, since the phone may have left the list or
    // the charge may have changed while a sheet was up.
    if (!device || device->charge() == -1) {
        linking_device_ = nullptr;
        return;
    }
    // At or above LowCharge the phone attaches without a question.
    if (device->charge() >= LowCharge) {
        _attach(device);
        return;
    }
    Alert alert(_("Low battery level on %{device_name}",
                  {{"device_name", OutsideText::name_for(device->name().value_or(""), "QMessageBox")}}),
                localizer::format(_("Please note that Tarnwick works best if your iOS device has at least 10%% of "
                                    "charge."),
                                  {}),
                _("OK"), _("Cancel"), {}, Alert::Style::critical);
    QPointer<MainWindowController> self(this);
    // Only the default button attaches, and only if the phone is still listed when the button is
    // pressed.
    alert.begin_sheet_modal_for_window(window_, [self](int answer) {
        if (!self) return;
        auto chosen = self->_selected_device();
        if (answer == Alert::DefaultReturn && chosen) {
            self->_attach(chosen);
        } else {
            self->linking_device_ = nullptr;
        }
    });
}

void MainWindowController::_attach(const std::shared_ptr<IOSDevice>& device) {
    linking_device_ = nullptr;
    // Assigning a new controller destroys any controller device_controller_ held before.
    device_controller_ = std::make_unique<DeviceController>(device);
    device_controller_->attach_device();
    _select_device_tab();
}

void MainWindowController::_notify_about_bluetooth_off() {
    // No second alert is started while a sheet is already attached to the window.
    if (Sheet::attached(window_)) return;
    Alert(_("Please turn Bluetooth On"), _("Tarnwick requires Bluetooth to operate properly."), _("Turn On"), _("OK"),
          {}, Alert::Style::critical)
        .begin_sheet_modal_for_window(window_, [](int answer) {
            // Only the default button, "Turn On", asks the system to enable Bluetooth; the other
            // only closes the alert.
            if (answer == Alert::DefaultReturn) TWSystemTools::enableBluetooth();
        });
}

void MainWindowController::_notify_about_bluetooth_unsupported() {
    Alert(_("Bluetooth LE is unsupported on your system."), _("Tarnwick requires Bluetooth LE to operate properly."),
          _("Quit Tarnwick"), {}, {}, Alert::Style::critical)
        .begin_sheet_modal_for_window(window_, [](int) {
            // Any answer ends the program through the terminate function; an empty function does
            // nothing.
            if (auto& terminate = terminate_slot()) terminate();
        });
}
