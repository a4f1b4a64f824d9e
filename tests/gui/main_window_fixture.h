#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "core/bluetooth.h"
#include "core/configuration.h"
#include "core/ios_device.h"
#include "gui/configuration_controller.h"
#include "gui/device_controller.h"
#include "gui/launch_arguments.h"
#include "gui/main_window_controller.h"
#include "gui/password_controller.h"
#include "gui/sheet.h"
#include "platform/defaults/preferences.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "platform/simulated/bluetooth/simulated_bluetooth_world.h"
#include "platform/simulated/defaults/memory_user_defaults.h"
#include "platform/simulated/system/simulated_system.h"
#include "tests/core/bluetooth_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/widget_events.h"

namespace gui_test {

// The main window on a fresh simulated radio, system and settings, on
// virtual time: a user with a login password, phones that come into range
// as a test says, and the device tab's notifications written down in order.
class MainWindowTest : public testing_support::VirtualTimeTest {
protected:
    static constexpr const char* kPassword = "correct horse";
    static constexpr const char* kAnn = "6A1F0000-0000-4000-8000-00000000A001";
    static constexpr const char* kAnnAgain = "6A1F0000-0000-4000-8000-00000000A002";
    static constexpr const char* kBob = "6A1F0000-0000-4000-8000-00000000B001";

    MainWindowTest();
    ~MainWindowTest() override;

    // The main window, made as the start-up makes it.
    MainWindowController& make_window();
    MainWindowController& window() { return *controller_; }
    QWidget* main_window() { return controller_ ? controller_->main_window() : nullptr; }

    // A phone of the companion app comes into range and is read.
    std::shared_ptr<IOSDevice> phone_in_range(const char* id, const char* name, const char* uid,
                                              const char* charge = "80");
    // One advertisement report, then time for the central's answers.
    void hear(const char* id, int rssi = -50);
    std::shared_ptr<IOSDevice> record(const char* id);
    // Stores a phone as the linked one, as an earlier run left it.
    static void store_linked(const char* id, const char* name, const char* uid);
    void store_password(const std::string& password);

    // What the user sees and does.
    QTableView* table() { return controller_->devices_table(); }
    int rows() { return table()->model()->rowCount(); }
    QString cell(int row, int column) { return table()->model()->index(row, column).data().toString(); }
    // A double click on that row, then, unless `answered` is false, the
    // program's answers that come at the next turn (the password check).
    void double_click_row(int row, bool answered = true);
    QWidget* sheet() { return Sheet::attached(main_window()); }
    QMessageBox* alert() { return qobject_cast<QMessageBox*>(sheet()); }
    // Presses the alert's button with that title.
    void press_alert_button(const QString& title);
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Types the password into the sheet, presses OK and waits for the answer.
    void answer_password_sheet(const char* password);
    DeviceController* tab() { return controller_->device_controller(); }
    QString current_tab() const;

    // The device tab's notifications since last asked, short names.
    std::vector<std::string> take_posted();

    std::shared_ptr<platform::SimulatedBluetoothWorld> world = std::make_shared<platform::SimulatedBluetoothWorld>();
    std::shared_ptr<platform::SimulatedSystem> system = std::make_shared<platform::SimulatedSystem>();
    int terminations = 0;

private:
    std::shared_ptr<platform::SimulatedBluetoothWorld> previous_world_;
    std::shared_ptr<platform::SimulatedSystem> previous_system_;
    platform::ScopedUserDefaults defaults_;
    std::unique_ptr<MainWindowController> controller_;
    std::vector<platform::Observation> observations_;
    std::vector<std::string> posted_;
};

}  // namespace gui_test
