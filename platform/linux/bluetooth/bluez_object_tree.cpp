/*
 * Keeps a local copy of BlueZ's objects, keyed by path text, each holding its interfaces and their
 * property maps. reset() loads a whole snapshot, add(), remove() and change() apply later updates,
 * and has(), property(), properties() and paths_with() answer from the copy without a bus call.
 * generation_ moves on every structural change, so a holder of a pointer from properties() can
 * tell when to look it up again; property changes edit the maps in place and leave it alone.
 */
#include "platform/linux/bluetooth/bluez_object_tree.h"

#include <QDBusObjectPath>
#include <algorithm>

namespace platform {
namespace {

// A path property arrives as QDBusObjectPath; compare it as text.
QString path_text(const QVariant& value) {
    // Only a variant whose held type is exactly QDBusObjectPath is unwrapped through path(); any
    // other value, such as a plain string, goes through toString(), so both forms compare alike.
    if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

}  // namespace

void BluezObjectTree::reset(const bluez::ManagedObjects& objects) {
    // Moved before the clear, so a pointer handed out by properties() before the reset is known to
    // be stale.
    ++generation_;
    objects_.clear();
    for (auto it = objects.begin(); it != objects.end(); ++it) objects_[it.key().path()] = it.value();
}

void BluezObjectTree::clear() {
    ++generation_;
    objects_.clear();
}

void BluezObjectTree::add(const QString& path, const bluez::Interfaces& interfaces) {
    ++generation_;
    // operator[] creates the object when the path is new. A named interface replaces its old map
    // whole, and other interfaces stay: adding Device1 to an object with Device1 and Battery1
    // keeps Battery1.
    auto& known = objects_[path];
    for (auto it = interfaces.begin(); it != interfaces.end(); ++it) known[it.key()] = it.value();
}

void BluezObjectTree::remove(const QString& path, const QStringList& interfaces) {
    auto it = objects_.find(path);
    // An unknown path changes nothing and leaves the generation where it is.
    if (it == objects_.end()) return;
    ++generation_;
    for (const auto& interface : interfaces) it->second.remove(interface);
    // An object left with no interface is dropped, so has() and paths_with() stop seeing it.
    if (it->second.isEmpty()) objects_.erase(it);
}

void BluezObjectTree::change(const QString& path, const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated) {
    // Changes of an interface never announced are not made up into one.
    QVariantMap* known = properties(path, interface);
    if (!known) return;
    for (auto it = changed.begin(); it != changed.end(); ++it) known->insert(it.key(), it.value());
    // An invalidated property is removed, so property() returns an invalid QVariant until a later
    // change brings it back.
    for (const auto& name : invalidated) known->remove(name);
}

bool BluezObjectTree::has(const QString& path, const QString& interface) const {
    auto it = objects_.find(path);
    return it != objects_.end() && it->second.contains(interface);
}

QVariant BluezObjectTree::property(const QString& path, const QString& interface, const QString& name) const {
    const QVariantMap* known = properties(path, interface);
    return known ? known->value(name) : QVariant();
}

QVariantMap* BluezObjectTree::properties(const QString& path, const QString& interface) {
    auto object = objects_.find(path);
    if (object == objects_.end()) return nullptr;
    auto found = object->second.find(interface);
    return found == object->second.end() ? nullptr : &found.value();
}

const QVariantMap* BluezObjectTree::properties(const QString& path, const QString& interface) const {
    auto object = objects_.find(path);
    if (object == objects_.end()) return nullptr;
    auto found = object->second.constFind(interface);
    return found == object->second.constEnd() ? nullptr : &found.value();
}

std::vector<QString> BluezObjectTree::paths_with(const QString& interface, const QString& owner_property,
                                                 const QString& owner) const {
    std::vector<QString> paths;
    for (const auto& [path, interfaces] : objects_) {
        auto properties = interfaces.constFind(interface);
        if (properties == interfaces.constEnd()) continue;
        // With an empty owner_property every object carrying the interface is kept; otherwise, for
        // example, a GATT service is kept only when its Device property names the given device
        // path.
        if (!owner_property.isEmpty() && path_text(properties->value(owner_property)) != owner) continue;
        paths.push_back(path);
    }
    // The hash iterates in no fixed order; sorting gives callers the same order each time.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace platform
