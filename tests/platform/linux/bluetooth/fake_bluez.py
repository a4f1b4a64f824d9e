'''A BlueZ stand-in for the tests that behaves as bluetoothd 5.66 does where
the central can tell: one adapter that may be missing, unpowered, removed and
added again; LE devices that advertise with an RSSI (every report signalled,
equal values too, as with a discovery filter set), or that are cached without
one; LE Connect that answers an already connected device with success and
fails with org.bluez.Error.Failed and a "le-connection-..." text; GATT objects
that stay after a disconnection (Cache=always); a read whose Value change is
signalled before its reply, and notifications signalled even when the value
did not change; StartDiscovery that can be refused; a device that something
else connected. Driven through org.freedesktop.DBus.Mock with the verbs below.
Going away and coming back (bluetoothd restarting) is the test ending this
process and starting a new one.'''

import dbus
from gi.repository import GLib

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.bluez'
MAIN_OBJ = '/'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

ADAPTER_IFACE = 'org.bluez.Adapter1'
DEVICE_IFACE = 'org.bluez.Device1'
SERVICE_IFACE = 'org.bluez.GattService1'
CHAR_IFACE = 'org.bluez.GattCharacteristic1'
ADAPTER = '/org/bluez/hci0'

COMPANION_SERVICE = 'B4D730BF-BF76-490F-B6E3-67907981AF8D'
NAME_CHAR = 'BA97D8D6-4F6D-4615-9E78-D49C293EF701'
ID_CHAR = '17645AB6-AB8A-4EF0-B52D-A104CF09233D'
BATTERY_CHAR = 'D7C72EE8-FED7-497F-B418-5601C799D19B'


def load(mock, _parameters):
    mock.gatt = {}  # device path -> [(service uuid, [[char uuid, bytes, flags]])]
    mock.gatt_added = set()  # device paths whose GATT objects exist (kept once resolved)
    mock.connect_errors = {}  # device path -> [text, attempts left (-1: all)]
    mock.discovery_refusals = []  # [(error name, text)], the next StartDiscovery calls refused


def error(name, text):
    return dbus.exceptions.DBusException(text, name='org.bluez.Error.' + name)


def obj(path):
    return mockobject.objects[path]


def device_path(address):
    return ADAPTER + '/dev_' + address.replace(':', '_')


def children(path):
    return sorted(p for p in mockobject.objects if p.startswith(path + '/'))


def devices():
    return [p for p in children(ADAPTER) if DEVICE_IFACE in obj(p).props]


def wrap(value):
    return dbus.Boolean(value) if isinstance(value, bool) else value


def emit(target, iface, props):
    '''Sets the properties (adding missing ones) and signals them, changed or not, as BlueZ does.'''
    changed = {}
    for name, value in props.items():
        target.props.setdefault(iface, {})[name] = wrap(value)
        changed[name] = wrap(value)
    target.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [iface, changed, []])


def set_props(path, iface, props):
    emit(obj(path), iface, props)


def powered():
    return ADAPTER in mockobject.objects and bool(obj(ADAPTER).props[ADAPTER_IFACE]['Powered'])


def connected(path):
    return bool(obj(path).props[DEVICE_IFACE]['Connected'])


def add_gatt(mock, path):
    # Once resolved, the GATT objects stay, linked or not, as with Cache=always.
    if path in mock.gatt_added:
        return
    mock.gatt_added.add(path)
    handle = 10
    for service_uuid, chars in mock.gatt[path]:
        service = '%s/service%04x' % (path, handle)
        mock.AddObject(service, SERVICE_IFACE, {'UUID': service_uuid, 'Primary': True,
                                                'Device': dbus.ObjectPath(path)}, [])
        mock.object_manager_emit_added(service)
        for char in chars:
            handle += 2
            char_path = '%s/char%04x' % (service, handle)
            mock.AddObject(char_path, CHAR_IFACE, {
                'UUID': char[0], 'Service': dbus.ObjectPath(service), 'Notifying': False,
                'Value': dbus.Array([], signature='y'), 'Flags': char[2]}, [
                ('ReadValue', 'a{sv}', 'ay', lambda self, _o, p=path, c=char: read_value(self, p, c)),
                ('StartNotify', '', '', lambda self, p=path: notify(self, p, True)),
                ('StopNotify', '', '', lambda self, p=path: notify(self, p, False)),
            ])
            mock.object_manager_emit_added(char_path)
        handle += 2


def read_value(char_obj, path, char):
    if not connected(path):
        raise error('Failed', 'Not connected')
    value = dbus.Array(char[1], signature='y')
    # gatt-client.c stores the value read, which signals Value at once
    # (G_DBUS_PROPERTY_CHANGED_FLAG_FLUSH), and only then replies.
    emit(char_obj, CHAR_IFACE, {'Value': value})
    return value


def notify(char_obj, path, on):
    # One notify session per client: a second StartNotify of the same client
    # is answered with success; without a link the session waits for one.
    del path
    if bool(char_obj.props[CHAR_IFACE]['Notifying']) != on:
        emit(char_obj, CHAR_IFACE, {'Notifying': on})


def resolve_later(path):
    # BlueZ answers Connect before it has resolved the services.
    def resolve():
        if path in mockobject.objects and connected(path):
            set_props(path, DEVICE_IFACE, {'ServicesResolved': True})
        return False
    GLib.idle_add(resolve)


def link_up(mock, path):
    set_props(path, DEVICE_IFACE, {'Connected': True})
    add_gatt(mock, path)
    resolve_later(path)


def connect(mock, path):
    if not powered():
        raise error('NotReady', 'Resource Not Ready')
    # dev_connect: an LE link that is already up is answered with success.
    if connected(path):
        return
    failure = mock.connect_errors.get(path)
    if failure and failure[1] != 0:
        failure[1] -= 1
        raise error('Failed', failure[0])
    link_up(mock, path)


def link_down(path):
    set_props(path, DEVICE_IFACE, {'ServicesResolved': False})
    set_props(path, DEVICE_IFACE, {'Connected': False})


def disconnect(_mock, path):
    if not connected(path):
        raise error('NotConnected', 'Not Connected')
    link_down(path)


def remove_object_tree(mock, path):
    for child in reversed(children(path)):
        mock.object_manager_emit_removed(child)
        mock.RemoveObject(child)
        mock.gatt_added.discard(child)
    mock.object_manager_emit_removed(path)
    mock.RemoveObject(path)
    mock.gatt_added.discard(path)


def start_discovery(mock, adapter):
    if not powered():
        raise error('NotReady', 'Resource Not Ready')
    if mock.discovery_refusals:
        name, text = mock.discovery_refusals.pop(0)
        raise error(name, text)
    # Every client can start one discovery only.
    if adapter.props[ADAPTER_IFACE]['Discovering']:
        raise error('InProgress', 'Operation already in progress')
    emit(adapter, ADAPTER_IFACE, {'Discovering': True})


def stop_discovery(adapter):
    # BlueZ forgets the devices' RSSIs once its last client stops
    # discovering (adapter.c discovery_cleanup). This stand-in keeps one
    # discovery for all clients, so a stop from a central that is going would
    # forget them under the next one: they are forgotten by InvalidateRSSI only.
    if adapter.props[ADAPTER_IFACE]['Discovering']:
        emit(adapter, ADAPTER_IFACE, {'Discovering': False})


@dbus.service.method(MOCK_IFACE, in_signature='sb', out_signature='s')
def AddAdapter(self, address, is_powered):
    '''The adapter is registered, powered or (as bluetoothd does first) not.'''
    self.AddObject(ADAPTER, ADAPTER_IFACE, {'Address': address, 'Powered': is_powered, 'Discovering': False}, [
        ('SetDiscoveryFilter', 'a{sv}', '', ''),
        ('StartDiscovery', '', '', lambda s: start_discovery(self, s)),
        ('StopDiscovery', '', '', stop_discovery),
    ])
    self.object_manager_emit_added(ADAPTER)
    return ADAPTER


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def RemoveAdapter(self):
    if ADAPTER not in mockobject.objects:
        return
    remove_object_tree(self, ADAPTER)
    for path in list(self.gatt):
        if path.startswith(ADAPTER + '/'):
            del self.gatt[path]


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetPowered(self, is_powered):
    # Switching off ends every link and the discovery first, as the controller does.
    if not is_powered:
        for path in devices():
            if connected(path):
                link_down(path)
        stop_discovery(obj(ADAPTER))
    set_props(ADAPTER, ADAPTER_IFACE, {'Powered': is_powered})


def add_device(mock, address, name, rssi, entries):
    path = device_path(address)
    mock.gatt[path] = []
    for entry in entries:
        if not mock.gatt[path] or mock.gatt[path][-1][0] != entry[0]:
            mock.gatt[path].append((str(entry[0]), []))
        if len(entry) == 3:
            mock.gatt[path][-1][1].append([str(entry[1]), str(entry[2]).encode(), ['read', 'notify']])
    props = {'Address': address, 'AddressType': 'random', 'Alias': name, 'Name': name,
             'Adapter': dbus.ObjectPath(ADAPTER), 'Connected': False, 'ServicesResolved': False,
             'UUIDs': dbus.Array([s for s, _ in mock.gatt[path]], signature='s')}
    if rssi is not None:
        props['RSSI'] = dbus.Int16(rssi)
    mock.AddObject(path, DEVICE_IFACE, props, [
        ('Connect', '', '', lambda s: connect(mock, s.path)),
        ('Disconnect', '', '', lambda s: disconnect(mock, s.path)),
    ])
    mock.object_manager_emit_added(path)
    return path


@dbus.service.method(MOCK_IFACE, in_signature='ssnaas', out_signature='s')
def AddLEDevice(self, address, name, rssi, entries):
    '''A device heard with `rssi`, serving [service uuid, char uuid, text value]
    entries (a lone service uuid: a service without characteristics).'''
    return add_device(self, address, name, rssi, entries)


@dbus.service.method(MOCK_IFACE, in_signature='ssaas', out_signature='s')
def AddCachedLEDevice(self, address, name, entries):
    '''A device BlueZ knows from before (its cache) but has not heard in this
    discovery: no RSSI until ReportRSSI.'''
    return add_device(self, address, name, None, entries)


@dbus.service.method(MOCK_IFACE, in_signature='sun', out_signature='')
def AddPhones(self, prefix, count, rssi):
    '''`count` companion phones at once, addresses PREFIX:HH:LL, named
    "Phone N", unique identifiers "uid-N", charge 50.'''
    for n in range(count):
        address = '%s:%02X:%02X' % (prefix, n >> 8, n & 0xFF)
        add_device(self, address, 'Phone %d' % n, rssi,
                   [[COMPANION_SERVICE, NAME_CHAR, 'Phone %d' % n], [COMPANION_SERVICE, ID_CHAR, 'uid-%d' % n],
                    [COMPANION_SERVICE, BATTERY_CHAR, '50']])


@dbus.service.method(MOCK_IFACE, in_signature='sn', out_signature='')
def ReportRSSI(self, address, rssi):
    set_props(device_path(address), DEVICE_IFACE, {'RSSI': dbus.Int16(rssi)})


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def InvalidateRSSI(self, address):
    '''The device's RSSI is no longer known, as BlueZ says when a discovery
    ends (adapter.c invalidate_rssi_and_tx_power): the property goes and is
    named invalidated.'''
    target = obj(device_path(address))
    if target.props[DEVICE_IFACE].pop('RSSI', None) is not None:
        target.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [DEVICE_IFACE, {}, ['RSSI']])


@dbus.service.method(MOCK_IFACE, in_signature='sss', out_signature='')
def SetValue(self, address, char_uuid, text):
    '''The device notifies a value of a characteristic (the same value again
    included); a subscriber hears of it while linked.'''
    path = device_path(address)
    value = str(text).encode()
    for _service, chars in self.gatt[path]:
        for char in chars:
            if char[0] == char_uuid:
                char[1] = bytes(value)
    if not connected(path):
        return
    for child in children(path):
        props = obj(child).props.get(CHAR_IFACE)
        if props and props['UUID'] == char_uuid and props['Notifying']:
            emit(obj(child), CHAR_IFACE, {'Value': dbus.Array(value, signature='y')})


@dbus.service.method(MOCK_IFACE, in_signature='ssi', out_signature='')
def SetConnectError(self, address, text, attempts):
    '''The next `attempts` connections to the device fail with this text (-1: all of them).'''
    self.connect_errors[device_path(address)] = [text, attempts]


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def RefuseDiscovery(self, name, text):
    '''The next StartDiscovery is refused with org.bluez.Error.NAME and this text.'''
    self.discovery_refusals.append((name, text))


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def ConnectElsewhere(self, address):
    '''Another program (or the system, for a paired keyboard) links the device.'''
    link_up(self, device_path(address))


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def DropLink(self, address):
    link_down(device_path(address))


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def RemoveDevice(self, address):
    path = device_path(address)
    if connected(path):
        link_down(path)
    remove_object_tree(self, path)
    del self.gatt[path]
