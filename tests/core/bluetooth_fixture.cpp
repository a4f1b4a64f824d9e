/*
 * Implements the BluetoothTest fixture. Its constructor installs a fresh simulated world, resets
 * the Bluetooth instance and observes every notification name, appending each posting to posted.
 * The destructor undoes these steps in reverse order. The helpers create the instance and let it
 * power on, find records by identifier, make a known phone, and turn posted into short comparable
 * lines.
 */
#include "tests/core/bluetooth_fixture.h"

#include <utility>

namespace bluetooth_testing {

// Members are initialised in declaration order, so world_ is built before install() returns the
// world it replaces, which the destructor restores.
BluetoothTest::BluetoothTest()
    : world_(std::make_shared<platform::SimulatedBluetoothWorld>()),
      previous_world_(platform::SimulatedBluetoothWorld::install(world_)) {
    BluetoothTestAccess::reset();
    for (const std::string* name : BluetoothTestAccess::notification_names()) {
        observations_.push_back(
            platform::NotificationCenter::default_center().observe(*name, [this](const platform::Notification& n) {
                // has_object records that some object came with the notification, even one that is
                // not a record, so take_posted can mark it.
                Posted entry{n.name, n.object.has_value(), nullptr};
                if (auto* device = std::any_cast<std::shared_ptr<IOSDevice>>(&n.object)) entry.device = *device;
                // None of the central's notifications is expected to carry user info.
                EXPECT_TRUE(n.user_info.empty());
                posted.push_back(std::move(entry));
            }));
    }
}

BluetoothTest::~BluetoothTest() {
    EXPECT_THAT(reported_exceptions(), ::testing::IsEmpty());
    // The observations are ended before the reset, so no lambda capturing this runs while the
    // fixture is being torn down.
    observations_.clear();
    BluetoothTestAccess::reset();
    platform::SimulatedBluetoothWorld::install(previous_world_);
}

platform::SimulatedCentralManager& BluetoothTest::central() {
    return dynamic_cast<platform::SimulatedCentralManager&>(BluetoothTestAccess::central());
}

void BluetoothTest::start() {
    // Any class-level call creates the instance, 0.1 s of virtual time lets the central report
    // powered on, and the scanning notification that follows is dropped.
    Bluetooth::valid_devices();
    advance(0.1);
    take_posted();
}

std::shared_ptr<IOSDevice> BluetoothTest::record(const char* id) {
    // This is a linear search of the instance's list, and it gives nullptr when no record has that
    // identifier.
    for (const auto& device : bluetooth().devices())
        if (device->identifier() == id) return device;
    return nullptr;
}

std::shared_ptr<IOSDevice> BluetoothTest::known_phone(const char* id, const char* uid) {
    // The phone is added to the world only when it is missing, so a second call reuses the
    // existing one.
    if (!world_->find(id)) world_->phone(id, "Ann", uid, "80");
    testing_support::CapturedStdout quiet;
    world_->report(id, -50);
    settle();
    take_posted();
    return record(id);
}

std::vector<std::string> BluetoothTest::take_posted() {
    std::vector<std::string> names;
    for (const auto& entry : std::exchange(posted, {})) {
        std::string line = entry.name;
        if (entry.device) {
            // Appended in steps: GCC 12 at -O3 warns falsely (-Wrestrict)
            // about a literal put in front of a temporary string.
            line.append(" ").append(entry.device->identifier().value_or("????").substr(32));
        } else if (entry.has_object) {
            line += " (not a record)";
        }
        names.push_back(line);
    }
    return names;
}

std::vector<std::string> BluetoothTest::lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline splits at each newline, and a trailing newline adds no empty last line.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace bluetooth_testing
