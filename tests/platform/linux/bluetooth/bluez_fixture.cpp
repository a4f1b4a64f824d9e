/*
 * Runs the BlueZ central against the fake BlueZ on a private bus and gives tests ways to wait for
 * it and to read what it wrote. The constructor installs a factory that builds a
 * BluezCentralManager on the test connection, records every notification name as posted, sends
 * std::cout to a buffer and installs a recording system log; the destructor undoes these. Captured
 * output is split into whole lines on demand, and a cursor marks how far take_lines has handed
 * them out. wait_until runs the real event loop, while wait_advancing alternates settle() with
 * steps of the virtual clock.
 */
#include "tests/platform/linux/bluetooth/bluez_fixture.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <iostream>
#include <sstream>
#include <utility>

#include "core/service_identifiers.h"
#include "platform/linux/bluetooth/bluez_central_manager.h"
#include "platform/linux/bluetooth/bluez_dbus.h"

namespace bluez_testing {

// Members start in declaration order: bus, then connection on it, then fake on bus, so connection
// exists before the factory is built on it.
BluezTest::BluezTest()
    : connection(bus.connect()),
      fake(bus),
      previous_factory_(platform::CentralManager::install_factory(platform::BluezCentralManager::factory(connection))) {
    // Starts from a fresh instance, so nothing from an earlier test is observed or counted.
    BluetoothTestAccess::reset();
    for (const std::string* name : BluetoothTestAccess::notification_names()) {
        observations_.push_back(platform::NotificationCenter::default_center().observe(
            *name, [this](const platform::Notification& n) { names_.push_back(n.name); }));
    }
    // The old buffer is kept so the destructor can put it back.
    previous_out_ = std::cout.rdbuf(out_.rdbuf());
    log_ = testing_support::RecordingSystemLog::install();
}

// Resetting first lets the central go while output is still captured, the log installed and its
// factory in place.
BluezTest::~BluezTest() {
    BluetoothTestAccess::reset();
    std::cout.rdbuf(previous_out_);
    log_->uninstall();
    observations_.clear();
    platform::CentralManager::install_factory(previous_factory_);
    // Fails the test if any exception was reported while it ran.
    EXPECT_THAT(reported_exceptions(), ::testing::IsEmpty());
}

// A line is kept only once its newline has arrived: "ab\ncd" yields the line "ab" and keeps "cd"
// until more text follows.
void BluezTest::read_output() {
    partial_ += out_.str();
    // Emptied so the same text is not appended to partial_ again on the next call.
    out_.str({});
    for (auto end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
        lines_.push_back(partial_.substr(0, end));
        partial_.erase(0, end + 1);
    }
}

// The deadline is real time; done() is asked once more after it passes, so a condition met during
// the last wait still counts.
bool BluezTest::wait_until(const std::function<bool()>& done, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    // Wakes the loop now and then to look again and to notice the deadline.
    QTimer tick;
    // Without this timer WaitForMoreEvents could block for good when nothing else is posted.
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// With step 1 and limit 1: settle and check, advance 1 s, settle and check again, then return
// false; the clock moves by at most `limit` seconds.
bool BluezTest::wait_advancing(const std::function<bool()>& done, double step, double limit) {
    for (double moved = 0;; moved += step) {
        settle();
        if (done()) return true;
        if (moved >= limit) return false;
        advance(step);
    }
}

// Needs two quiet rounds in a row, and gives up after ten seconds even if never quiet.
void BluezTest::settle() {
    QDeadlineTimer deadline(10000);
    int quiet_rounds = 0;
    // -1 can never equal a count of sent calls, so the first round is never quiet.
    int sent_before = -1;
    while (quiet_rounds < 2 && !deadline.hasExpired()) {
        // A round trip to the bus on the central's own connection: whatever
        // the bus had for that connection before its answer (the stand-in's
        // signals, sent before it answered the test) has been read by then.
        connection.interface()->isServiceRegistered(QStringLiteral("org.bluez"));
        // Handling one event may post another (work queued for later).
        QCoreApplication::processEvents();
        // A second pass handles events posted while handling the first.
        QCoreApplication::processEvents();
        // Before start() there is no central; the rounds then count as quiet once the bus has been
        // asked twice.
        auto* central = BluetoothTestAccess::existing()
                            ? dynamic_cast<platform::BluezCentralManager*>(&BluetoothTestAccess::central())
                            : nullptr;
        const int sent = central ? central->calls().sent() : 0;
        const bool waiting = central && central->calls().in_flight() > 0;
        // Quiet: nothing awaited, and nothing new sent since the last round.
        quiet_rounds = !waiting && sent == sent_before ? quiet_rounds + 1 : 0;
        sent_before = sent;
        // While replies are awaited, blocks up to 5 ms for them instead of spinning.
        if (waiting) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

int BluezTest::posted(const std::string& name) const {
    return static_cast<int>(std::count(names_.begin(), names_.end(), name));
}

bool BluezTest::wait_for_posted(const std::string& name, int count) {
    return wait_until([&] { return posted(name) >= count; });
}

// Only take_lines moves the cursor; said() and lines_starting_with() still see every line.
std::vector<std::string> BluezTest::take_lines() {
    read_output();
    std::vector<std::string> out(lines_.begin() + static_cast<std::ptrdiff_t>(taken_), lines_.end());
    taken_ = lines_.size();
    return out;
}

bool BluezTest::wait_for_line(const std::string& line, int count) {
    return wait_until([&] { return said(line, count); });
}

// Counts every line since construction, including those take_lines already returned.
bool BluezTest::said(const std::string& line, int count) {
    read_output();
    return std::count(lines_.begin(), lines_.end(), line) >= count;
}

int BluezTest::lines_starting_with(const std::string& prefix) {
    read_output();
    // rfind(prefix, 0) == 0 holds only when the line begins with prefix.
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

std::string BluezTest::backend_lines() {
    return log_->all();
}

// Reads output but leaves the take_lines cursor where it was.
std::string BluezTest::transcript() {
    read_output();
    std::string text = "central:\n";
    for (const auto& line : lines_) text += "  " + line + "\n";
    return text + "backend:\n" + log_->all() + "stand-in:\n" + fake.output();
}

// Depends on the fake adapter's address as well as on the device's.
std::string BluezTest::identifier(const QString& address) {
    return platform::bluez::peripheral_identifier(testing_support::FakeBluez::kAdapterAddress, address).UUIDString();
}

// The reference dynamic_cast throws std::bad_cast if the installed central is not a
// BluezCentralManager.
platform::BluezCentralManager& BluezTest::bluez_central() {
    return dynamic_cast<platform::BluezCentralManager&>(BluetoothTestAccess::central());
}

// Searches all records, valid or not; nullptr when none has this identifier.
std::shared_ptr<IOSDevice> BluezTest::record(const QString& address) {
    const auto id = identifier(address);
    for (const auto& device : bluetooth().devices())
        if (device->identifier() == id) return device;
    return nullptr;
}

// valid_devices() creates the instance; EXPECT rather than ASSERT, so a missing scan does not stop
// the test here.
void BluezTest::start() {
    Bluetooth::valid_devices();
    EXPECT_TRUE(wait_for_posted(Bluetooth::DidStartScanningNotification));
}

// Waits for one more subscription line than was already written, so a second phone is not taken as
// subscribed by the first's line; take_lines() then drops its lines from later takes.
std::shared_ptr<IOSDevice> BluezTest::known_phone(const QString& address, const QString& uid) {
    read_output();
    const auto subscribed = std::string("subscribed to:") + BATTERY_CHAR;
    const int before = static_cast<int>(std::count(lines_.begin(), lines_.end(), subscribed));
    fake.phone_appears(address, "Ann", uid, "80");
    EXPECT_TRUE(wait_for_line(subscribed, before + 1));
    take_lines();
    return record(address);
}

// The three UUIDs in a fixed order, each shown without a value and not notifying.
std::string got_chars_line() {
    std::string line = "Got Chars [";
    const char* uuids[] = {NAME_CHAR_UUID, ID_CHAR_UUID, BATTERY_CHAR};
    for (int i = 0; i < 3; ++i)
        line += std::string(i ? ", " : "") + "<Characteristic UUID=" + uuids[i] + ", value=(none), notifying=no>";
    return line + "]";
}

}  // namespace bluez_testing
