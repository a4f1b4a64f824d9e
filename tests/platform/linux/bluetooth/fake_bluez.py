'''A BlueZ stand-in for the tests: one adapter, LE devices that advertise with
an RSSI, connections that resolve GATT services, characteristics that are read
and notify. Driven through org.freedesktop.DBus.Mock with the verbs below.'''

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


def load(mock, _parameters):
    mock.gatt = {}  # device path -> [(service uuid, [[char uuid, bytes, flags]])]
    mock.connect_errors = {}


def error(name, text):
    return dbus.exceptions.DBusException(text, name='org.bluez.Error.' + name)


def obj(path):
    return mockobject.objects[path]


def device_path(address):
    return ADAPTER + '/dev_' + address.replace(':', '_')


def gatt_paths(path):
    return sorted(p for p in mockobject.objects if p.startswith(path + '/'))


def drop_gatt(mock, path):
    for child in reversed(gatt_paths(path)):
        mock.object_manager_emit_removed(child)
        mock.RemoveObject(child)


def update(target, iface, props):
    target.UpdateProperties(iface, {k: dbus.Boolean(v) if isinstance(v, bool) else v for k, v in props.items()})


def set_props(path, iface, props):
    update(obj(path), iface, props)


def add_gatt(mock, path):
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
                'Value': dbus.Array(char[1], signature='y'), 'Flags': char[2]}, [
                ('ReadValue', 'a{sv}', 'ay', lambda self, _o, c=char: read_value(self, c)),
                ('StartNotify', '', '', lambda self: notify(self, True)),
                ('StopNotify', '', '', lambda self: notify(self, False)),
            ])
            mock.object_manager_emit_added(char_path)
        handle += 2


def read_value(char_obj, char):
    value = dbus.Array(char[1], signature='y')
    # Like BlueZ, the value a read brought is announced as a change as well, after the reply.
    GLib.idle_add(lambda: char_obj.UpdateProperties(CHAR_IFACE, {'Value': value}) and False)
    return value


def notify(char_obj, on):
    if on and char_obj.props[CHAR_IFACE]['Notifying']:
        raise error('InProgress', 'In Progress')
    update(char_obj, CHAR_IFACE, {'Notifying': on})


def connect(mock, path):
    if not obj(ADAPTER).props[ADAPTER_IFACE]['Powered']:
        raise error('NotReady', 'Resource Not Ready')
    if path in mock.connect_errors:
        raise error('Failed', mock.connect_errors[path])
    if obj(path).props[DEVICE_IFACE]['Connected']:
        raise error('AlreadyConnected', 'Already Connected')
    set_props(path, DEVICE_IFACE, {'Connected': True})
    add_gatt(mock, path)
    # BlueZ answers Connect before it has resolved the services.
    GLib.idle_add(lambda: set_props(path, DEVICE_IFACE, {'ServicesResolved': True}) and False)


def disconnect(mock, path):
    if not obj(path).props[DEVICE_IFACE]['Connected']:
        raise error('NotConnected', 'Not Connected')
    drop_gatt(mock, path)
    set_props(path, DEVICE_IFACE, {'ServicesResolved': False})
    set_props(path, DEVICE_IFACE, {'Connected': False})


@dbus.service.method(MOCK_IFACE, in_signature='sb', out_signature='s')
def AddAdapter(self, address, powered):
    self.AddObject(ADAPTER, ADAPTER_IFACE, {'Address': address, 'Powered': powered, 'Discovering': False}, [
        ('SetDiscoveryFilter', 'a{sv}', '', ''),
        ('StartDiscovery', '', '', lambda s: update(s, ADAPTER_IFACE, {'Discovering': True})),
        ('StopDiscovery', '', '', lambda s: update(s, ADAPTER_IFACE, {'Discovering': False})),
    ])
    self.object_manager_emit_added(ADAPTER)
    return ADAPTER


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def RemoveAdapter(self):
    for path in reversed(gatt_paths(ADAPTER)):
        self.object_manager_emit_removed(path)
        self.RemoveObject(path)
    self.object_manager_emit_removed(ADAPTER)
    self.RemoveObject(ADAPTER)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetPowered(self, powered):
    # Switching off ends every link first, as the controller does.
    if not powered:
        for path in [p for p in gatt_paths(ADAPTER) if DEVICE_IFACE in obj(p).props]:
            if obj(path).props[DEVICE_IFACE]['Connected']:
                disconnect(self, path)
    set_props(ADAPTER, ADAPTER_IFACE, {'Powered': powered})


@dbus.service.method(MOCK_IFACE, in_signature='ssnaas', out_signature='s')
def AddLEDevice(self, address, name, rssi, entries):
    '''A device heard with `rssi`, serving [service uuid, char uuid, text value]
    entries (a lone service uuid: a service without characteristics).'''
    path = device_path(address)
    self.gatt[path] = []
    for entry in entries:
        if not self.gatt[path] or self.gatt[path][-1][0] != entry[0]:
            self.gatt[path].append((str(entry[0]), []))
        if len(entry) == 3:
            self.gatt[path][-1][1].append([str(entry[1]), str(entry[2]).encode(), ['read', 'notify']])
    props = {'Address': address, 'AddressType': 'random', 'Alias': name, 'Name': name,
             'Adapter': dbus.ObjectPath(ADAPTER), 'Connected': False, 'ServicesResolved': False,
             'RSSI': dbus.Int16(rssi), 'UUIDs': dbus.Array([s for s, _ in self.gatt[path]], signature='s')}
    self.AddObject(path, DEVICE_IFACE, props, [
        ('Connect', '', '', lambda s: connect(self, s.path)),
        ('Disconnect', '', '', lambda s: disconnect(self, s.path)),
    ])
    self.object_manager_emit_added(path)
    return path


@dbus.service.method(MOCK_IFACE, in_signature='sn', out_signature='')
def ReportRSSI(self, address, rssi):
    set_props(device_path(address), DEVICE_IFACE, {'RSSI': dbus.Int16(rssi)})


@dbus.service.method(MOCK_IFACE, in_signature='sss', out_signature='')
def SetValue(self, address, char_uuid, text):
    '''The device's value of a characteristic changes; a subscriber hears of it.'''
    path = device_path(address)
    value = str(text).encode()
    for _service, chars in self.gatt[path]:
        for char in chars:
            if char[0] == char_uuid:
                char[1] = bytes(value)
    for child in gatt_paths(path):
        props = obj(child).props.get(CHAR_IFACE)
        if props and props['UUID'] == char_uuid and props['Notifying']:
            obj(child).UpdateProperties(CHAR_IFACE, {'Value': dbus.Array(value, signature='y')})


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def SetConnectError(self, address, text):
    self.connect_errors[device_path(address)] = text


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def DropLink(self, address):
    disconnect(self, device_path(address))


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def RemoveDevice(self, address):
    path = device_path(address)
    if obj(path).props[DEVICE_IFACE]['Connected']:
        disconnect(self, path)
    self.object_manager_emit_removed(path)
    self.RemoveObject(path)
