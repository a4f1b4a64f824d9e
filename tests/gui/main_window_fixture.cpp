/*
 * Builds and tears down the shared fixture for the main-window tests and drives the simulated
 * radio, keychain, mouse and keyboard on their behalf. The constructor installs this test's
 * simulated Bluetooth world and system, keeping the ones it replaces, resets the Bluetooth state,
 * gives the user the login password and starts recording each device-tab notification by name. The
 * destructor returns shared singletons such as the password sheet and the configuration panel to
 * an idle state, then reinstalls the previous world and system last. Helpers move virtual time
 * after each action, so a test sees the window's response as soon as a helper returns.
 */
#include "tests/gui/main_window_fixture.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <map>
#include <utility>

#include "core/system_tools/tw_system_tools.h"
#include "gui/views/navigating_tab_view.h"

namespace gui_test {

// install returns the instance it replaced; the destructor hands these back in the same way.
MainWindowTest::MainWindowTest()
    : previous_world_(platform::SimulatedBluetoothWorld::install(world)),
      previous_system_(platform::SimulatedSystem::install(system)),
      defaults_(std::make_shared<platform::MemoryUserDefaults>()) {
    BluetoothTestAccess::reset();
    system->user().set_login_password(kPassword);
    LaunchArguments::set_arguments(std::vector<std::string>{"/usr/bin/tarnwick"});
    // Quitting only counts instead of ending the test process.
    MainWindowController::set_terminate([this] { ++terminations; });
    // The calibration guide has its own tests; here it stays away.
    platform::Preferences::write("information-window-calibration", true);
    // Each observer records the notification's name, and fails the test if the notification
    // carries an object.
    for (const std::string* name :
         {&DeviceController::DidPairWithDeviceNotification, &DeviceController::DidUnlinkNotification,
          &DeviceController::DidStartWorkingNotification, &DeviceController::DidStopWorkingNotification,
          &DeviceController::DidStartWaitingForDeviceNotification, &DeviceController::DidUpdateIndicatorsNotification,
          &DeviceController::DidStartCalibrationNotification, &DeviceController::DidStopCalibrationNotification}) {
        observations_.push_back(
            platform::NotificationCenter::default_center().observe(*name, [this](const platform::Notification& n) {
                EXPECT_FALSE(n.object.has_value()) << n.name;
                posted_.push_back(n.name);
            }));
    }
}

MainWindowTest::~MainWindowTest() {
    // The shared password sheet is left idle for the next test.
    if (main_window() && Sheet::attached(main_window()) == PasswordController::shared().window())
        PasswordController::shared().cancel(nullptr);
    // The controller goes before deferred deletes are flushed, so widgets it scheduled for
    // deletion are gone within this test.
    controller_.reset();
    testing_support::flush_deferred_deletes();
    // Observers are dropped before the shared state is reset, so anything posted during teardown
    // is not recorded.
    observations_.clear();
    // The shared panel leaves calibration and read-only mode behind.
    auto& panel = ConfigurationController::shared();
    panel.panel_view();
    if (panel.calibrate()) {
        // A new checkable button, unchecked, is passed as the sender to the calibrate handler,
        // which runs only while calibration is on.
        QPushButton toggle;
        toggle.setCheckable(true);
        panel.handle_calibrate(static_cast<QObject*>(&toggle));
    }
    panel._set_controls_for_lock_unlock(false);
    // No tab holds the panel now: shown, it would be a window of its own
    // (the next tab shows it when it takes it over).
    panel._set_hidden(true);
    // Sleep prevention and the stored password live outside this test's objects, so they are
    // released here.
    TWSystemTools::allowSystemSleep();
    TWSystemTools::removePasswordFromKeychain();
    BluetoothTestAccess::reset();
    // Work queued by the teardown runs before the previous simulated system is reinstalled.
    run_pending();
    MainWindowController::set_terminate({});
    LaunchArguments::set_arguments(std::nullopt);
    platform::SimulatedSystem::install(previous_system_);
    platform::SimulatedBluetoothWorld::install(previous_world_);
}

MainWindowController& MainWindowTest::make_window() {
    controller_ = std::make_unique<MainWindowController>();
    // The central starts with the table's first question; let it report.
    advance(0.1);
    return *controller_;
}

std::shared_ptr<IOSDevice> MainWindowTest::phone_in_range(const char* id, const char* name, const char* uid,
                                                          const char* charge) {
    // A phone heard before comes back into range as it was.
    if (!world->find(id)) world->phone(id, name, uid, charge);
    hear(id);
    // The first charge comes with the central's next battery round.
    testing_support::CapturedStdout quiet;
    // Five seconds of virtual time lets the battery read arrive; without it the record would still
    // hold the unread charge.
    advance(5);
    return record(id);
}

void MainWindowTest::hear(const char* id, int rssi) {
    testing_support::CapturedStdout quiet;
    world->report(id, rssi);
    // One second after each report lets the central update the record and the table.
    advance(1);
}

std::shared_ptr<IOSDevice> MainWindowTest::record(const char* id) {
    // Finds the phone in the Bluetooth layer's device list by identifier; nullptr if it was never
    // heard.
    for (const auto& device : BluetoothTestAccess::instance().devices())
        if (device->identifier() == id) return device;
    return nullptr;
}

void MainWindowTest::store_linked(const char* id, const char* name, const char* uid) {
    IOSDevice stored;
    stored.set_identifier(id);
    stored.set_name(name);
    stored.set_unique_id(uid);
    stored.save();
}

void MainWindowTest::store_password(const std::string& password) {
    TWSystemTools::setPasswordToKeychain(password);
}

void MainWindowTest::double_click_row(int row, bool answered) {
    QWidget* viewport = table()->viewport();
    // Aims at column 1 of the row; an invalid rect means no such row and fails the test there.
    QRect cell_rect = table()->visualRect(table()->model()->index(row, 1));
    ASSERT_TRUE(cell_rect.isValid()) << "row " << row;
    // A double click is a click, then a press and release answered as one.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, cell_rect.center());
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, cell_rect.center());
    // Delivers answers queued for the next turn, such as the stored-password check.
    if (answered) run_pending();
}

void MainWindowTest::press_alert_button(const QString& title) {
    QMessageBox* box = alert();
    ASSERT_NE(box, nullptr) << "no alert up";
    for (QAbstractButton* button : box->buttons()) {
        // Buttons are matched by their exact text.
        if (button->text() == title) {
            click(button);
            return;
        }
    }
    FAIL() << "the alert has no button " << title.toStdString();
}

void MainWindowTest::answer_password_sheet(const char* password) {
    QWidget* sheet_window = PasswordController::shared().window();
    ASSERT_EQ(sheet(), sheet_window);
    auto* field = sheet_window->findChild<QLineEdit*>("password_field");
    field->setFocus();
    QTest::keyClicks(field, password);
    click(sheet_window->findChild<QPushButton*>("ok_button"));
    // A right password is answered at the next turn, a wrong one later.
    advance(platform::SimulatedIdentityAuthority::kWrongPasswordDelay);
}

QString MainWindowTest::current_tab() const {
    // Reads the identifier NavigatingTabView stores as a property on the current page.
    return controller_->tabs()->currentWidget()->property(NavigatingTabView::IdentifierProperty).toString();
}

std::vector<std::string> MainWindowTest::take_posted() {
    // Maps full notification names to short ones; at throws for a name missing from the map.
    static const std::map<std::string, std::string> shorter = {
        {DeviceController::DidPairWithDeviceNotification, "pair"},
        {DeviceController::DidUnlinkNotification, "unlink"},
        {DeviceController::DidStartWorkingNotification, "start working"},
        {DeviceController::DidStopWorkingNotification, "stop working"},
        {DeviceController::DidStartWaitingForDeviceNotification, "start waiting"},
        {DeviceController::DidUpdateIndicatorsNotification, "indicators"},
        {DeviceController::DidStartCalibrationNotification, "start calibration"},
        {DeviceController::DidStopCalibrationNotification, "stop calibration"}};
    std::vector<std::string> out;
    // std::exchange hands the recorded names over and leaves posted_ empty, so each call returns
    // only what came since the last one.
    for (const auto& name : std::exchange(posted_, {})) out.push_back(shorter.at(name));
    return out;
}

}  // namespace gui_test
