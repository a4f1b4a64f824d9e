'''The installed tarnwick shows its tray icon:
    installed_tray_icon_test.py BUILD_DIR XEMBED_TRAY_HOST

Installs the build into a folder of its own, then runs the installed
<prefix>/bin/tarnwick (the linux platform kind, on Qt's xcb platform) under an
Xvfb of its own, on a private session bus and with no system bus, the way a
desktop session starts it before its panel. Each case lets one kind of tray
appear after the program is waiting for it:

- a desktop panel's status notifier watcher (python-dbusmock): the program
  registers its item, the item answers on the bus as a status notifier item
  with a title, a status and an image, and its menu's Quit ends the program;
- an XEmbed tray (the test's own tw-xembed-tray-host): the program's icon
  window is docked in it, and SIGTERM quits the program with status 0.

No case leaves a crash report. Every wait is on a condition, with a deadline.
'''

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import dbus
import dbus.bus
import dbus.mainloop.glib
from gi.repository import GLib

DEADLINE_S = 30
HERE = os.path.dirname(os.path.abspath(__file__))
WATCHER = 'org.kde.StatusNotifierWatcher'
ITEM_INTERFACE = 'org.kde.StatusNotifierItem'
MENU_INTERFACE = 'com.canonical.dbusmenu'
BUS_CONFIG = '''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
'''

BUILD_DIR = None
TRAY_HOST = None


def wait_until(done, timeout_s=DEADLINE_S):
    '''Runs the D-Bus main loop until done() is true or the deadline passes; answers done().'''
    expired = []
    timer = GLib.timeout_add(int(timeout_s * 1000), lambda: expired.append(True))
    context = GLib.MainContext.default()
    # Each turn sleeps until the next message or the deadline.
    while not done() and not expired:
        context.iteration(True)
    if not expired:
        GLib.source_remove(timer)
    return done()


def read_line(stream, timeout_s=DEADLINE_S):
    '''The next line of a child's output; None at its end or the deadline.'''
    end = time.monotonic() + timeout_s
    line = b''
    while not line.endswith(b'\n'):
        left = end - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            return None
        byte = os.read(stream.fileno(), 1)
        if not byte:
            return None
        line += byte
    return line.decode().rstrip('\n')


class InstalledTrayIcon(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        cls.stage = tempfile.mkdtemp(prefix='tw-tray-install.')
        subprocess.run(['cmake', '--install', BUILD_DIR, '--prefix', '/usr'], check=True,
                       env=dict(os.environ, DESTDIR=cls.stage), stdout=subprocess.DEVNULL)
        cls.program = os.path.join(cls.stage, 'usr/bin/tarnwick')
        assert os.access(cls.program, os.X_OK), 'the installed tree has no bin/tarnwick'

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.stage, ignore_errors=True)

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix='tw-tray.')
        self.addCleanup(shutil.rmtree, self.work, True)
        self.children = []
        self.addCleanup(self.stop_children)
        self.display = self.start_xvfb()
        self.address = self.start_bus()
        self.bus = dbus.bus.BusConnection(self.address)
        self.addCleanup(self.bus.close)
        self.environment = self.program_environment()

    # --- the surroundings -------------------------------------------------

    def start(self, arguments, **options):
        child = subprocess.Popen(arguments, **options)
        self.children.append(child)
        return child

    def stop_children(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(10)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
            if child.stdout is not None:
                child.stdout.close()

    def start_xvfb(self):
        # -displayfd: the server writes the display number it took once it listens.
        reader, writer = os.pipe()
        self.start(['Xvfb', '-displayfd', str(writer), '-screen', '0', '640x480x24', '-nolisten', 'tcp'],
                   pass_fds=(writer,), stderr=subprocess.DEVNULL)
        os.close(writer)
        with os.fdopen(reader, 'rb', buffering=0) as numbers:
            number = read_line(numbers)
        self.assertTrue(number, 'Xvfb printed no display number (is the xvfb package installed?)')
        return ':' + number

    def start_bus(self):
        config = os.path.join(self.work, 'session.conf')
        with open(config, 'w') as out:
            out.write(BUS_CONFIG)
        daemon = self.start(['dbus-daemon', '--config-file=' + config, '--nofork', '--print-address=1'],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        address = read_line(daemon.stdout)
        self.assertTrue(address, 'dbus-daemon printed no address')
        return address

    def program_environment(self):
        environment = {key: value for key, value in os.environ.items()
                       if key not in ('WAYLAND_DISPLAY', 'XDG_CURRENT_DESKTOP', 'QT_QPA_PLATFORMTHEME',
                                      'DESKTOP_SESSION', 'XDG_SESSION_TYPE')}
        for folder in ('home', 'runtime', 'config', 'state', 'data', 'cache'):
            os.mkdir(os.path.join(self.work, folder), 0o700)
        environment.update({
            'DISPLAY': self.display,
            'QT_QPA_PLATFORM': 'xcb',
            'TARNWICK_PLATFORM': 'linux',
            'DBUS_SESSION_BUS_ADDRESS': self.address,
            # No system bus, as in CI, even where the machine has one: BlueZ and
            # logind are then reported missing, and the program runs on.
            'DBUS_SYSTEM_BUS_ADDRESS': 'unix:path=' + os.path.join(self.work, 'no-system-bus'),
            'HOME': os.path.join(self.work, 'home'),
            'XDG_RUNTIME_DIR': os.path.join(self.work, 'runtime'),
            'XDG_CONFIG_HOME': os.path.join(self.work, 'config'),
            'XDG_STATE_HOME': os.path.join(self.work, 'state'),
            'XDG_DATA_HOME': os.path.join(self.work, 'data'),
            'XDG_CACHE_HOME': os.path.join(self.work, 'cache'),
        })
        # Qt's xcb platform reads X atom names through libxkbcommon-x11, which
        # copies them with strndup from reply buffers that hold no NUL: in
        # bounds, but flagged by ASan's strict string checks. Everything else
        # stays checked.
        # And Qt's libraries keep no frame pointers: ASan's fast unwinder stops
        # inside them, where scripts/lsan.supp cannot see who allocated.
        if 'ASAN_OPTIONS' in environment:
            environment['ASAN_OPTIONS'] += ':strict_string_checks=0:fast_unwind_on_malloc=0'
        return environment

    def watch_questions_for_the_watcher(self):
        '''A list that gains an entry each time someone asks the bus whether the
        watcher is there (how the program's status item starts to wait).'''
        monitor = dbus.bus.BusConnection(self.address)
        self.addCleanup(monitor.close)
        asked = []

        def note(_connection, message):
            if message.get_member() == 'NameHasOwner' and message.get_args_list() == [WATCHER]:
                asked.append(message.get_sender())

        monitor.add_message_filter(note)
        monitor.call_blocking('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.Monitoring',
                              'BecomeMonitor', 'asu',
                              (["type='method_call',interface='org.freedesktop.DBus',member='NameHasOwner'"], 0))
        return asked

    def start_program(self):
        asked = self.watch_questions_for_the_watcher()
        self.output = open(os.path.join(self.work, 'tarnwick.out'), 'w+')
        self.addCleanup(self.output.close)
        program = self.start([self.program], env=self.environment, stdout=self.output, stderr=subprocess.STDOUT)
        self.assertTrue(wait_until(lambda: asked or program.poll() is not None),
                        'the program never asked for the panel\'s watcher')
        self.assertIsNone(program.poll(), 'the program ended early:\n' + self.program_output())
        # The question came from the program itself.
        self.assertEqual(self.bus_pid(asked[0]), program.pid)
        return program

    def program_output(self):
        self.output.flush()
        self.output.seek(0)
        return self.output.read()

    def bus_pid(self, name):
        return int(self.bus.call_blocking('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                                          'GetConnectionUnixProcessID', 's', (name,)))

    def assert_ended_cleanly(self, program, expected_status):
        try:
            status = program.wait(DEADLINE_S)
        except subprocess.TimeoutExpired:
            self.fail('the program did not end when asked')
        self.assertEqual(status, expected_status, self.program_output())
        reports = os.path.join(self.work, 'state', 'Tarnwick', 'crashes')
        left = [name for name in os.listdir(reports) if os.path.isfile(os.path.join(reports, name))] \
            if os.path.isdir(reports) else []
        self.assertEqual(left, [], 'crash reports were left')
        for sign in ('AddressSanitizer', 'LeakSanitizer', 'runtime error:', 'QXcbConnection: XCB error'):
            self.assertNotIn(sign, self.program_output())

    # --- the cases ---------------------------------------------------------

    def test_a_status_notifier_watcher_appearing_later_gets_the_item_whose_quit_ends_the_program(self):
        program = self.start_program()

        calls = []
        self.bus.add_signal_receiver(lambda name, arguments: calls.append((str(name), list(arguments))),
                                     signal_name='MethodCalled', dbus_interface='org.freedesktop.DBus.Mock',
                                     path='/StatusNotifierWatcher')
        self.start(['/usr/bin/python3', '-m', 'dbusmock', '--session', '-t',
                    os.path.join(HERE, 'status_notifier_watcher_stand_in.py')],
                   env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address), stdout=subprocess.DEVNULL)
        registered = lambda: [arguments for name, arguments in calls if name == 'RegisterStatusNotifierItem']
        self.assertTrue(wait_until(lambda: registered() or program.poll() is not None),
                        'no item was registered with the watcher:\n' + self.program_output())
        # Qt's items register their own bus name and live at /StatusNotifierItem.
        service = str(registered()[0][0])
        self.assertFalse(service.startswith('/'), 'the item registered a path, not its bus name: ' + service)
        self.assertEqual(self.bus_pid(service), program.pid, 'the registered item is not the program\'s')

        item = self.bus.get_object(service, '/StatusNotifierItem', introspect=False)
        properties = item.GetAll(ITEM_INTERFACE, dbus_interface='org.freedesktop.DBus.Properties')
        self.assertIn(str(properties['Status']), ('Active', 'Passive', 'NeedsAttention'))
        # Qt titles the item with the command's name; the tool tip is the item's own.
        self.assertEqual(str(properties['Title']), 'tarnwick')
        self.assertEqual(str(properties['ToolTip'][2]), 'Tarnwick')
        # The image: pixmaps (width, height, ARGB bytes) or a themed name.
        pixmaps = [(int(w), int(h), bytes(data)) for w, h, data in properties['IconPixmap']]
        self.assertTrue(pixmaps or str(properties['IconName']), 'the item shows no image')
        for width, height, data in pixmaps:
            self.assertGreater(width * height, 0)
            self.assertEqual(len(data), 4 * width * height)
            self.assertTrue(any(data), 'an image of nothing but transparent black')

        # The panel's menu: the status menu, whose Quit ends the program.
        menu = self.bus.get_object(service, str(properties['Menu']), introspect=False)
        _revision, layout = menu.GetLayout(0, -1, dbus.Array([], signature='s'), dbus_interface=MENU_INTERFACE)
        labels = {str(child[1].get('label', '')).replace('&', ''): int(child[0]) for child in layout[2]}
        self.assertIn('Quit', labels, 'the status menu as the panel reads it: %s' % sorted(labels))
        menu.Event(labels['Quit'], 'clicked', dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                   dbus_interface=MENU_INTERFACE)
        self.assert_ended_cleanly(program, 0)

    def test_an_xembed_tray_appearing_later_docks_the_icon(self):
        program = self.start_program()

        host = self.start([TRAY_HOST], env=dict(os.environ, DISPLAY=self.display), stdout=subprocess.PIPE)
        self.assertEqual(read_line(host.stdout), 'tray ready _NET_SYSTEM_TRAY_S0')
        docked = []
        while True:
            line = read_line(host.stdout)
            if line is None:
                break
            docked.append(line)
            if line.startswith('docked window ') and line.endswith(' pid %d' % program.pid):
                break
        self.assertTrue(docked and docked[-1].endswith(' pid %d' % program.pid),
                        'the tray docked no window of the program: %s\n%s' % (docked, self.program_output()))
        self.assertIsNone(program.poll())

        # The session's end quits it as its Quit item does.
        program.send_signal(signal.SIGTERM)
        self.assert_ended_cleanly(program, 0)


if __name__ == '__main__':
    if len(sys.argv) < 3:
        sys.exit('usage: installed_tray_icon_test.py BUILD_DIR XEMBED_TRAY_HOST')
    BUILD_DIR, TRAY_HOST = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
