#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/linux/bluetooth/bluez_dbus.h"

namespace platform {

// What BlueZ holds, as told by GetManagedObjects and kept current by
// InterfacesAdded, InterfacesRemoved and PropertiesChanged, so that questions
// about adapters, devices and GATT objects are answered without a call.
//
// Objects are found by path through a hash: BlueZ's paths share a long
// prefix ("/org/bluez/hci0/dev_"), and a device's properties are looked up
// for every advertisement it sends.
class BluezObjectTree {
public:
    void reset(const bluez::ManagedObjects& objects);
    void clear();
    void add(const QString& path, const bluez::Interfaces& interfaces);
    void remove(const QString& path, const QStringList& interfaces);
    void change(const QString& path, const QString& interface, const QVariantMap& changed,
                const QStringList& invalidated);

    bool has(const QString& path, const QString& interface) const;
    // An invalid QVariant when the object, interface or property is missing.
    QVariant property(const QString& path, const QString& interface, const QString& name) const;
    // The properties of an interface of an object, to read or change in
    // place; null when the object or the interface is missing. They stay
    // where they are while generation() does.
    QVariantMap* properties(const QString& path, const QString& interface);
    const QVariantMap* properties(const QString& path, const QString& interface) const;
    // The paths that carry `interface`, in path order (which for GATT objects
    // is handle order); only those whose property `owner_property` names
    // `owner`, when an owner is given.
    std::vector<QString> paths_with(const QString& interface, const QString& owner_property = {},
                                    const QString& owner = {}) const;
    // Moves whenever an object or an interface is added or removed, or the
    // tree reset or cleared; changes of properties leave it.
    std::uint64_t generation() const { return generation_; }

private:
    std::unordered_map<QString, bluez::Interfaces> objects_;
    std::uint64_t generation_ = 1;
};

}  // namespace platform
