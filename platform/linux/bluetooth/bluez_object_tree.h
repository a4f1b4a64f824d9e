#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <vector>

#include "platform/linux/bluetooth/bluez_dbus.h"

namespace platform {

// What BlueZ holds, as told by GetManagedObjects and kept current by
// InterfacesAdded, InterfacesRemoved and PropertiesChanged, so that questions
// about adapters, devices and GATT objects are answered without a call.
class BluezObjectTree {
public:
    void reset(const bluez::ManagedObjects& objects);
    void clear() { objects_.clear(); }
    void add(const QString& path, const bluez::Interfaces& interfaces);
    void remove(const QString& path, const QStringList& interfaces);
    void change(const QString& path, const QString& interface, const QVariantMap& changed,
                const QStringList& invalidated);

    bool has(const QString& path, const QString& interface) const;
    // An invalid QVariant when the object, interface or property is missing.
    QVariant property(const QString& path, const QString& interface, const QString& name) const;
    // The paths that carry `interface`, in path order (which for GATT objects
    // is handle order); only those whose property `owner_property` names
    // `owner`, when an owner is given.
    std::vector<QString> paths_with(const QString& interface, const QString& owner_property = {},
                                    const QString& owner = {}) const;

private:
    std::map<QString, bluez::Interfaces> objects_;
};

}  // namespace platform
