// A BlueZ stand-in for the real-path benchmark: one powered adapter and N LE
// devices that serve the companion app's GATT service, answering what the
// program's BlueZ central asks (the object tree, discovery, connections,
// reads and subscriptions) as BlueZ does, and then, on command, a fast
// stream of RSSI changes as BlueZ announces them: a PropertiesChanged signal
// of org.bluez.Device1 carrying only "RSSI".
//
// It owns org.bluez on the bus of DBUS_SYSTEM_BUS_ADDRESS. Standard input
// takes one command a line:
//   emit RATE SECONDS   RSSI changes at RATE a second, round-robin over the
//                       devices, for SECONDS; answers "emitted COUNT"
// Standard output says, one line each:
//   ready               the name is owned
//   scanning PID        the program of that process id started discovery
//   read PID            that program has read every device's name and
//                       unique identifier (at once with no devices)
// It ends when standard input closes.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMap>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace {

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

// Every device path is built under this adapter path, so note_read's section('/', 0, 4) of a
// characteristic path gives its device path.
const QString kAdapterPath = QStringLiteral("/org/bluez/hci0");
const QString kAdapter = QStringLiteral("org.bluez.Adapter1");
const QString kDevice = QStringLiteral("org.bluez.Device1");
const QString kGattService = QStringLiteral("org.bluez.GattService1");
const QString kGattCharacteristic = QStringLiteral("org.bluez.GattCharacteristic1");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");

// The companion app's service and characteristics, in the form BlueZ writes UUIDs.
const QString kServiceUuid = QStringLiteral("b4d730bf-bf76-490f-b6e3-67907981af8d");
const QString kNameUuid = QStringLiteral("ba97d8d6-4f6d-4615-9e78-d49c293ef701");
const QString kIdUuid = QStringLiteral("17645ab6-ab8a-4ef0-b52d-a104cf09233d");
const QString kBatteryUuid = QStringLiteral("d7c72ee8-fed7-497f-b418-5601c799d19b");

// Flushes each line so that a parent reading through a pipe sees "ready", "scanning" and "read" at
// once, not when the buffer fills.
void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Serves every object path below "/" from one virtual object. handleMessage routes each call by
// interface and member. objects_ holds the properties reported on the bus, and changed() both
// stores a new value and sends PropertiesChanged for it.
class Emitter : public QDBusVirtualObject {
public:
    Emitter(QDBusConnection bus, int devices) : bus_(bus) {
        // The adapter starts powered and not discovering; StartDiscovery turns Discovering on.
        objects_[kAdapterPath][kAdapter] = {
            {"Address", QStringLiteral("00:1A:7D:DA:71:13")}, {"Powered", true}, {"Discovering", false}};
        for (int i = 0; i < devices; ++i) {
            // For i = 258, (258 >> 8) & 0xff = 1 and 258 & 0xff = 2, giving "C0:DE:00:00:01:02",
            // the path ".../dev_C0_DE_00_00_01_02" and the name "Phone 0258".
            const QString address = QStringLiteral("C0:DE:00:00:%1:%2")
                                        .arg((i >> 8) & 0xff, 2, 16, QLatin1Char('0'))
                                        .arg(i & 0xff, 2, 16, QLatin1Char('0'))
                                        .toUpper();
            // The copy is needed because replace changes its string in place and address is const.
            QString path = kAdapterPath + "/dev_" + QString(address).replace(':', '_');
            const QString name = QStringLiteral("Phone %1").arg(i, 4, 10, QLatin1Char('0'));
            // Devices wait in unheard_ until StartDiscovery. Each starts disconnected, with RSSI
            // as a qint16 so it is marshalled as a 16-bit integer, and lists the companion service
            // UUID.
            unheard_[path][kDevice] = {{"Address", address},
                                       {"AddressType", QStringLiteral("random")},
                                       {"Name", name},
                                       {"Alias", name},
                                       {"Adapter", QVariant::fromValue(QDBusObjectPath(kAdapterPath))},
                                       {"Connected", false},
                                       {"ServicesResolved", false},
                                       {"RSSI", QVariant::fromValue(qint16(-60))},
                                       {"UUIDs", QStringList{kServiceUuid}}};
            // reports starts at zero and drives the RSSI sequence in pace; device_index_ maps the
            // path back to this vector slot.
            devices_.push_back(Device{path, name.toUtf8(), QStringLiteral("uid-%1").arg(i).toUtf8(), 0});
            device_index_[path] = i;
        }
    }

    // No introspection data is given; calls are answered by interface and member alone.
    QString introspect(const QString&) const override { return {}; }

    // Any interface or member that is not matched returns false, meaning the message was not
    // handled here.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        const QString path = message.path();
        const QString interface = message.interface();
        const QString member = message.member();
        // GetManagedObjects is answered on whatever path it arrives, since the object is
        // registered with SubPath at "/".
        if (interface == kObjectManager && member == "GetManagedObjects") return answer_objects(message);
        if (interface == kProperties) return answer_properties(message);
        if (interface == kAdapter) return answer_adapter(message);
        if (interface == kDevice && member == "Connect") return connect_device(message);
        if (interface == kDevice && member == "Disconnect") return disconnect_device(message);
        if (interface == kGattCharacteristic) return answer_characteristic(message);
        return false;
    }

    // RSSI changes at `rate` a second for `seconds`, each device in turn,
    // each a value other than its last, as BlueZ announces only changes.
    void emit_rssi(double rate, double seconds) {
        sent_ = 0;
        // The count is truncated: "emit 1000 2.5" sends 2500 signals.
        total_ = static_cast<qint64>(rate * seconds);
        rate_ = rate;
        clock_.start();
        pacer_.setTimerType(Qt::PreciseTimer);
        // The timer fires about every millisecond, and each tick sends every signal that is due,
        // so rates above 1000 a second go out in small bursts.
        pacer_.setInterval(1);
        // Dropping the earlier connection keeps a second emit command from running pace twice per
        // tick.
        QObject::disconnect(&pacer_, nullptr, nullptr, nullptr);
        QObject::connect(&pacer_, &QTimer::timeout, [this] { pace(); });
        pacer_.start();
    }

private:
    struct Device {
        QString path;
        QByteArray name;
        QByteArray uid;
        // The number of RSSI signals sent for this device so far.
        int reports;
    };
    // What one program has read so far: device index → name read, id read.
    struct Reader {
        std::set<int> names;
        std::set<int> ids;
        // These two flags make each "scanning" and "read" line print once per reader.
        bool scanning_said = false;
        bool read_said = false;
    };

    void pace() {
        // With no devices nothing can be sent, so the command answers "emitted 0" at once.
        if (devices_.empty()) {
            finish();
            return;
        }
        // Due is elapsed seconds times rate, capped at the total. At rate 2000 and 10.5 ms
        // elapsed, 21 are due; with 18 sent, this tick sends 3.
        const qint64 due = std::min<qint64>(total_, static_cast<qint64>(clock_.nsecsElapsed() * 1e-9 * rate_));
        while (sent_ < due) {
            // sent_ modulo the device count walks the devices round-robin.
            Device& device = devices_[sent_ % devices_.size()];
            // Each device steps from -40 down to -69 and wraps back to -40, so consecutive values
            // for the same device always differ.
            const qint16 rssi = static_cast<qint16>(-40 - (device.reports++ % 30));
            QDBusMessage changed = QDBusMessage::createSignal(device.path, kProperties, "PropertiesChanged");
            // PropertiesChanged carries the interface, the changed properties and an empty list of
            // invalidated names.
            changed << kDevice << QVariantMap{{"RSSI", QVariant::fromValue(rssi)}} << QStringList();
            bus_.send(changed);
            ++sent_;
        }
        if (sent_ >= total_) finish();
    }

    void finish() {
        pacer_.stop();
        say(QStringLiteral("emitted %1").arg(sent_));
    }

    // Storing before signalling means a Get made after the signal returns the new value.
    void changed(const QString& path, const QString& interface, const QVariantMap& values) {
        for (auto it = values.begin(); it != values.end(); ++it) objects_[path][interface][it.key()] = it.value();
        QDBusMessage signal = QDBusMessage::createSignal(path, kProperties, "PropertiesChanged");
        signal << interface << values << QStringList();
        bus_.send(signal);
    }

    bool answer_objects(const QDBusMessage& message) {
        ManagedObjects objects;
        // Keys become QDBusObjectPath so the reply is marshalled through the registered
        // ManagedObjects type. Devices still in unheard_ are not included.
        for (auto it = objects_.begin(); it != objects_.end(); ++it)
            objects.insert(QDBusObjectPath(it.key()), it.value());
        bus_.send(message.createReply(QVariant::fromValue(objects)));
        return true;
    }

    bool answer_properties(const QDBusMessage& message) {
        const auto arguments = message.arguments();
        const auto object = objects_.find(message.path());
        const QString interface = arguments.value(0).toString();
        // An unknown path, or an interface the path lacks, gets an UnknownObject error reply.
        if (object == objects_.end() || !object->contains(interface)) {
            bus_.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownObject", "No such object"));
            return true;
        }
        if (message.member() == "GetAll") {
            bus_.send(message.createReply(QVariant::fromValue(object->value(interface))));
        } else if (message.member() == "Get") {
            // Wrapping the value in QDBusVariant marshals it as a D-Bus variant, as Get returns.
            bus_.send(message.createReply(
                QVariant::fromValue(QDBusVariant(object->value(interface).value(arguments.value(1).toString())))));
        } else if (message.member() == "Set") {
            const QVariant value = qdbus_cast<QDBusVariant>(arguments.value(2)).variant();
            // The caller gets its reply before the PropertiesChanged signal for the new value.
            bus_.send(message.createReply());
            changed(message.path(), interface, {{arguments.value(1).toString(), value}});
        } else {
            return false;
        }
        return true;
    }

    bool answer_adapter(const QDBusMessage& message) {
        const QString member = message.member();
        if (member == "SetDiscoveryFilter") {
            // The discovery filter is accepted and not applied.
            bus_.send(message.createReply());
        } else if (member == "StartDiscovery" || member == "StopDiscovery") {
            bus_.send(message.createReply());
            changed(kAdapterPath, kAdapter, {{"Discovering", member == "StartDiscovery"}});
            // Devices come into the tree as discovery hears them.
            if (member == "StartDiscovery") {
                // The devices join the tree with an InterfacesAdded signal each. Clearing unheard_
                // means a later StartDiscovery adds nothing again, and StopDiscovery removes
                // nothing.
                for (auto it = unheard_.begin(); it != unheard_.end(); ++it) {
                    objects_[it.key()] = it.value();
                    added(it.key());
                }
                unheard_.clear();
            }
            // Readers are keyed by the sender's bus name. StopDiscovery also creates an entry.
            Reader& reader = readers_[message.service()];
            // std::exchange returns the old flag and sets it, so only a reader's first
            // StartDiscovery prints "scanning".
            if (member == "StartDiscovery" && !std::exchange(reader.scanning_said, true)) {
                const qint64 pid = pid_of(message.service());
                say(QStringLiteral("scanning %1").arg(pid));
                // With no devices there is nothing to read, so "read" follows "scanning" straight
                // away.
                if (devices_.empty() && !std::exchange(reader.read_said, true)) say(QStringLiteral("read %1").arg(pid));
            }
        } else {
            return false;
        }
        return true;
    }

    bool connect_device(const QDBusMessage& message) {
        const QString path = message.path();
        // A path that is not a known device is left unhandled.
        if (!device_index_.contains(path)) return false;
        if (objects_[path][kDevice].value("Connected").toBool()) {
            bus_.send(message.createErrorReply("org.bluez.Error.AlreadyConnected", "Already Connected"));
            return true;
        }
        // The order is: Connected signalled, then the reply, then the GATT objects added.
        // ServicesResolved follows on a later event-loop turn.
        changed(path, kDevice, {{"Connected", true}});
        bus_.send(message.createReply());
        add_gatt(path);
        // BlueZ answers Connect before it has resolved the services.
        QTimer::singleShot(0, [this, path] { changed(path, kDevice, {{"ServicesResolved", true}}); });
        return true;
    }

    bool disconnect_device(const QDBusMessage& message) {
        const QString path = message.path();
        if (!device_index_.contains(path)) return false;
        // Each GATT child is removed with an InterfacesRemoved signal that names both GATT
        // interfaces. A device that is not connected still gets a successful reply.
        for (const QString& child : gatt_of(path)) {
            objects_.remove(child);
            QDBusMessage removed = QDBusMessage::createSignal("/", kObjectManager, "InterfacesRemoved");
            removed << QVariant::fromValue(QDBusObjectPath(child)) << QStringList{kGattCharacteristic, kGattService};
            bus_.send(removed);
        }
        // ServicesResolved goes false before Connected does.
        changed(path, kDevice, {{"ServicesResolved", false}});
        changed(path, kDevice, {{"Connected", false}});
        bus_.send(message.createReply());
        return true;
    }

    // QMap iterates in sorted order, so prepending reverses it. A service and its three
    // characteristics come out as char0010, char000e, char000c, then service000a, so children are
    // removed before their service.
    QStringList gatt_of(const QString& path) const {
        QStringList children;
        for (auto it = objects_.begin(); it != objects_.end(); ++it)
            if (it.key().startsWith(path + "/")) children.prepend(it.key());
        return children;
    }

    void added(const QString& path) {
        // InterfacesAdded is sent from "/" with every interface the path holds.
        QDBusMessage signal = QDBusMessage::createSignal("/", kObjectManager, "InterfacesAdded");
        signal << QVariant::fromValue(QDBusObjectPath(path)) << QVariant::fromValue(objects_[path]);
        bus_.send(signal);
    }

    void add_gatt(const QString& path) {
        const int index = device_index_.value(path);
        const QString service = path + "/service000a";
        objects_[service][kGattService] = {
            {"UUID", kServiceUuid}, {"Primary", true}, {"Device", QVariant::fromValue(QDBusObjectPath(path))}};
        added(service);
        const std::pair<QString, QByteArray> characteristics[] = {
            {kNameUuid, devices_[index].name}, {kIdUuid, devices_[index].uid}, {kBatteryUuid, QByteArray("80")}};
        // Handles 0x0c, 0x0e and 0x10 give char000c for the name, char000e for the identifier and
        // char0010 for the battery value "80".
        int handle = 0x0c;
        for (const auto& [uuid, value] : characteristics) {
            const QString characteristic = service + QStringLiteral("/char%1").arg(handle, 4, 16, QLatin1Char('0'));
            handle += 2;
            objects_[characteristic][kGattCharacteristic] = {{"UUID", uuid},
                                                             {"Service", QVariant::fromValue(QDBusObjectPath(service))},
                                                             {"Value", value},
                                                             {"Notifying", false},
                                                             {"Flags", QStringList{"read", "notify"}}};
            added(characteristic);
        }
    }

    bool answer_characteristic(const QDBusMessage& message) {
        const QString path = message.path();
        auto object = objects_.find(path);
        // A path without a characteristic interface is left unhandled.
        if (object == objects_.end() || !object->contains(kGattCharacteristic)) return false;
        QVariantMap& properties = (*object)[kGattCharacteristic];
        const QString member = message.member();
        if (member == "ReadValue") {
            // The options argument of ReadValue is ignored; the stored value is returned whole.
            const QByteArray value = properties.value("Value").toByteArray();
            bus_.send(message.createReply(QVariant::fromValue(value)));
            // Like BlueZ, the value a read brought is announced as a change as well.
            changed(path, kGattCharacteristic, {{"Value", value}});
            note_read(message.service(), path, properties.value("UUID").toString());
        } else if (member == "StartNotify" || member == "StopNotify") {
            const bool on = member == "StartNotify";
            // A second StartNotify while notifying gets an InProgress error; StopNotify is always
            // accepted.
            if (on && properties.value("Notifying").toBool()) {
                bus_.send(message.createErrorReply("org.bluez.Error.InProgress", "In Progress"));
                return true;
            }
            bus_.send(message.createReply());
            changed(path, kGattCharacteristic, {{"Notifying", on}});
        } else {
            return false;
        }
        return true;
    }

    void note_read(const QString& reader_name, const QString& path, const QString& uuid) {
        // Sections 0 to 4 of ".../hci0/dev_X/service000a/char000c" give ".../hci0/dev_X", the
        // device's path.
        const QString device = path.section('/', 0, 4);
        if (!device_index_.contains(device)) return;
        Reader& reader = readers_[reader_name];
        const int index = device_index_.value(device);
        if (uuid == kNameUuid) reader.names.insert(index);
        if (uuid == kIdUuid) reader.ids.insert(index);
        const auto all = devices_.size();
        // "read" prints once, after this reader has read the name and the identifier of every
        // device. Battery reads are not counted.
        if (reader.names.size() == all && reader.ids.size() == all && !std::exchange(reader.read_said, true))
            say(QStringLiteral("read %1").arg(pid_of(reader_name)));
    }

    // The bus daemon is asked for the process id behind the reader's connection.
    qint64 pid_of(const QString& name) const { return bus_.interface()->servicePid(name).value(); }

    QDBusConnection bus_;
    // Maps each path to its interfaces, and each interface to its properties.
    QMap<QString, Interfaces> objects_;
    // Devices in range that discovery has not heard yet.
    QMap<QString, Interfaces> unheard_;
    std::vector<Device> devices_;
    QMap<QString, int> device_index_;
    // Tracks progress per reader bus name, so two programs are counted apart.
    std::map<QString, Reader> readers_;
    QTimer pacer_;
    QElapsedTimer clock_;
    double rate_ = 0;
    qint64 sent_ = 0;
    qint64 total_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // A missing or non-numeric argument gives 0, so the emitter serves no devices.
    const int devices = arguments.value(1).toInt();
    // Registering these types lets QVariant::fromValue of the nested maps be marshalled in
    // GetManagedObjects replies and InterfacesAdded signals.
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "bluez_emitter: no bus at DBUS_SYSTEM_BUS_ADDRESS\n");
        return 1;
    }
    Emitter emitter(bus, devices);
    // SubPath makes the one object answer every path below "/". The org.bluez name is requested
    // only after the objects are registered.
    if (!bus.registerVirtualObject("/", &emitter, QDBusConnection::SubPath) || !bus.registerService("org.bluez")) {
        std::fprintf(stderr, "bluez_emitter: cannot serve org.bluez: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    say("ready");
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Each read is taken as one command. End of input quits, and text other than "emit" followed
    // by two numbers is ignored.
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[256];
        const ssize_t length = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (length <= 0) {
            QCoreApplication::quit();
            return;
        }
        // The terminator lets sscanf parse the bytes read; the buffer keeps one byte spare for it.
        line[length] = '\0';
        double rate = 0;
        double seconds = 0;
        if (std::sscanf(line, "emit %lf %lf", &rate, &seconds) == 2) emitter.emit_rssi(rate, seconds);
    });
    return application.exec();
}
