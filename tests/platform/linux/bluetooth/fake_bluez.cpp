#include "tests/platform/linux/bluetooth/fake_bluez.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <stdexcept>

#include "platform/bluetooth/companion_phone_profile.h"

namespace testing_support {
namespace {

const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// One row of a device's GATT table: a service alone, or a service, a characteristic and its value;
// for example entry(S) gives {S}.
QStringList entry(const char* service, const char* characteristic = nullptr, const QString& value = {}) {
    if (!characteristic) return {service};
    return {service, characteristic, value};
}

}  // namespace

// The type is registered so the list of rows can be marshalled in phone_appears and cached_phone.
FakeBluez::FakeBluez(PrivateBus& bus, bool running) : bus_(bus), connection_(bus.connect()) {
    qDBusRegisterMetaType<QList<QStringList>>();
    if (running) bluetoothd_starts();
}

void FakeBluez::bluetoothd_starts() {
    // A second process on the name would conflict with the first, so this is refused.
    if (service_) throw std::logic_error("the BlueZ stand-in runs already");
    // The process is given a log file in log_dir_, which output reads back.
    service_ = bus_.start_mock(
        {"--system", "-l", log_dir_.filePath("bluez.log"), "-t", TARNWICK_TEST_FACILITY_DIR "/fake_bluez.py"},
        "org.bluez");
}

void FakeBluez::bluetoothd_stops() {
    // Saved first, because the process's own output is lost when its handle is reset.
    earlier_output_ = output();
    // Ended as a crash ends it: the bus answers its callers in its place.
    service_->process()->kill();
    service_->process()->waitForFinished();
    service_.reset();
    // Returning while org.bluez is still on the bus would let the next start or event meet the old
    // process.
    if (!bus_.wait_for_name_gone("org.bluez")) throw std::runtime_error("org.bluez stayed on the bus");
}

std::string FakeBluez::output() {
    QFile log(log_dir_.filePath("bluez.log"));
    // A missing or unreadable log counts as empty.
    std::string now = log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string();
    if (service_) now += service_->output().toStdString();
    return earlier_output_ + now;
}

void FakeBluez::mock(const QString& method, const QVariantList& arguments, const QString& path) {
    auto message = QDBusMessage::createMethodCall("org.bluez", path, kMockInterface, method);
    message.setArguments(arguments);
    // The driver may wait: it stands for the world, not for the program.
    const auto reply = connection_.call(message);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error("fake BlueZ refused " + method.toStdString() + ": " +
                                 reply.errorMessage().toStdString() + "\n" + output());
}

// Colons become underscores: "4E:21:9C:70:11:A2" gives "/org/bluez/hci0/dev_4E_21_9C_70_11_A2".
// Since replace changes its string, the address is copied first.
QString FakeBluez::device_path(const QString& address) {
    return "/org/bluez/hci0/dev_" + QString(address).replace(':', '_');
}

void FakeBluez::adapter_appears(bool powered) {
    mock("AddAdapter", {kAdapterAddress, powered});
}

void FakeBluez::adapter_absent() {
    mock("RemoveAdapter", {});
}

void FakeBluez::phone_appears(const QString& address, const QString& name, const QString& uid, const QString& charge,
                              int rssi) {
    using Profile = platform::CompanionPhoneProfile;
    const QList<QStringList> entries{entry(Profile::service, Profile::name_characteristic, name),
                                     entry(Profile::service, Profile::id_characteristic, uid),
                                     entry(Profile::service, Profile::battery_characteristic, charge)};
    // The RSSI is sent as qint16 so that its D-Bus type is a 16-bit integer, not a 32-bit one.
    mock("AddLEDevice", {address, name, QVariant::fromValue(qint16(rssi)), QVariant::fromValue(entries)});
}

void FakeBluez::cached_phone(const QString& address, const QString& name, const QString& uid, const QString& charge) {
    using Profile = platform::CompanionPhoneProfile;
    const QList<QStringList> entries{entry(Profile::service, Profile::name_characteristic, name),
                                     entry(Profile::service, Profile::id_characteristic, uid),
                                     entry(Profile::service, Profile::battery_characteristic, charge)};
    // Takes no RSSI, because a cached device has not been heard yet.
    mock("AddCachedLEDevice", {address, name, QVariant::fromValue(entries)});
}

void FakeBluez::phones_appear(const QString& prefix, int count, int rssi) {
    mock("AddPhones", {prefix, QVariant::fromValue(uint(count)), QVariant::fromValue(qint16(rssi))});
}

void FakeBluez::connected_elsewhere(const QString& address) {
    mock("ConnectElsewhere", {address});
}

void FakeBluez::discovery_refused(const QString& name, const QString& text) {
    mock("RefuseDiscovery", {name, text});
}

void FakeBluez::device_without_companion_service(const QString& address, const QString& name, int rssi) {
    // Only the standard Device Information service with its Manufacturer Name characteristic, and
    // no companion service.
    const QList<QStringList> entries{
        entry("0000180A-0000-1000-8000-00805F9B34FB", "00002A29-0000-1000-8000-00805F9B34FB", "Acme")};
    mock("AddLEDevice", {address, name, QVariant::fromValue(qint16(rssi)), QVariant::fromValue(entries)});
}

void FakeBluez::report_rssi(const QString& address, int rssi) {
    mock("ReportRSSI", {address, QVariant::fromValue(qint16(rssi))});
}

void FakeBluez::rssi_unknown(const QString& address) {
    mock("InvalidateRSSI", {address});
}

void FakeBluez::battery_changes(const QString& address, const QString& charge) {
    // Addressed by device and characteristic, so only the battery value changes.
    mock("SetValue", {address, QString(platform::CompanionPhoneProfile::battery_characteristic), charge});
}

void FakeBluez::bluetooth_off() {
    mock("SetPowered", {false});
}

void FakeBluez::bluetooth_on() {
    mock("SetPowered", {true});
}

void FakeBluez::connection_fails(const QString& address, const QString& text, int attempts) {
    // `attempts` sets how many connection attempts fail with `text`.
    mock("SetConnectError", {address, text, attempts});
}

void FakeBluez::link_drops(const QString& address) {
    mock("DropLink", {address});
}

void FakeBluez::remove_device(const QString& address) {
    mock("RemoveDevice", {address});
}

int FakeBluez::calls(const QString& path, const QString& method) {
    return static_cast<int>(method_calls(path, method).size());
}

std::vector<QVariantList> FakeBluez::method_calls(const QString& path, const QString& method) {
    // The path selects the object whose recorded calls are read; GetMethodCalls returns an array
    // of (timestamp, arguments) pairs.
    auto message = QDBusMessage::createMethodCall("org.bluez", path, kMockInterface, "GetMethodCalls");
    message.setArguments({method});
    const auto reply = connection_.call(message);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error("fake BlueZ cannot list the calls of " + method.toStdString() + " on " +
                                 path.toStdString() + ": " + reply.errorMessage().toStdString());
    const auto argument = reply.arguments().value(0).value<QDBusArgument>();
    std::vector<QVariantList> found;
    argument.beginArray();
    while (!argument.atEnd()) {
        // The timestamp is read only to move past it; callers get the arguments alone.
        qulonglong when = 0;
        QVariantList arguments;
        argument.beginStructure();
        argument >> when >> arguments;
        argument.endStructure();
        found.push_back(arguments);
    }
    argument.endArray();
    return found;
}

}  // namespace testing_support
