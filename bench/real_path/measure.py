#!/usr/bin/python3
"""The real path, measured: the program (TARNWICK_PLATFORM=linux) with its
window shown receives BlueZ-like RSSI changes from a fast emitter on a
private bus, beside a bare QtDBus client that receives the same signals. It
prints the CPU time per signal of both, the program's wake-ups per second
while idle, and last `ratio N.NN`: the worse of the program/client ratios.

Run through bench/real_path.sh; see --help for the options."""

import argparse
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

CLOCK_TICK = os.sysconf('SC_CLK_TCK')
# A bus of the benchmark's own. The program asks to connect every device it
# hears at once; with 1,000 devices that is beyond a standard bus's 128
# pending calls per connection, so the limit is raised here: what is measured
# is the path of the signals, with every device read.
BUS_CONFIG = '''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy>
<limit name="max_replies_per_connection">100000</limit></busconfig>
'''


def cpu_seconds(pid):
    """User and system time of every thread of the process so far."""
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICK


def context_switches(pid):
    """Times the process's threads went to sleep or were put aside so far:
    each is a wake-up to come."""
    total = 0
    for tid in os.listdir('/proc/%d/task' % pid):
        try:
            with open('/proc/%d/task/%s/status' % (pid, tid)) as f:
                for line in f:
                    if line.startswith(('voluntary_ctxt_switches', 'nonvoluntary_ctxt_switches')):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


class LineReader:
    """Lines of a child's standard output, waited for with a deadline."""

    def __init__(self, process):
        self.process = process
        self.buffer = b''

    def wait_for(self, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        while True:
            while b'\n' in self.buffer:
                line, self.buffer = self.buffer.split(b'\n', 1)
                text = line.decode(errors='replace')
                if predicate(text):
                    return text
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError('timed out waiting for ' + what)
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    raise RuntimeError('%s ended while waiting for %s' % (self.process.args[0], what))
                self.buffer += chunk


class World:
    """A private bus with the emitter on it, for one program run."""

    def __init__(self, options, devices, folder):
        self.options = options
        self.folder = folder
        config = os.path.join(folder, 'bus.conf')
        with open(config, 'w') as f:
            f.write(BUS_CONFIG)
        self.daemon = subprocess.Popen(['dbus-daemon', '--config-file=' + config, '--nofork', '--nopidfile',
                                        '--print-address=1'], stdout=subprocess.PIPE)
        self.address = self.daemon.stdout.readline().decode().strip()
        self.env = dict(os.environ)
        for name in ('WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'DBUS_SYSTEM_BUS_ADDRESS', 'SESSION_MANAGER',
                     'XDG_SESSION_ID', 'DESKTOP_STARTUP_ID'):
            self.env.pop(name, None)
        self.env.update({'DBUS_SYSTEM_BUS_ADDRESS': self.address, 'DBUS_SESSION_BUS_ADDRESS': self.address,
                         'TARNWICK_PLATFORM': 'linux', 'QT_QPA_PLATFORM': options.qpa,
                         'QT_ACCESSIBILITY': '0', 'NO_AT_BRIDGE': '1'})
        if options.display:
            self.env['DISPLAY'] = options.display
        else:
            self.env.pop('DISPLAY', None)
        for name in ('XDG_CONFIG_HOME', 'XDG_STATE_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR'):
            path = os.path.join(folder, name.lower())
            os.makedirs(path, mode=0o700)
            self.env[name] = path
        self.emitter = subprocess.Popen([options.emitter, str(devices)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, env=self.env)
        self.emitter_lines = LineReader(self.emitter)
        self.emitter_lines.wait_for(lambda line: line == 'ready', 30, 'the emitter')
        self.programs = []

    def start(self, command, arguments):
        program = subprocess.Popen([command] + arguments, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=self.env)
        self.programs.append(program)
        return program

    def wait_until_read(self, program, timeout=180):
        """Until the program has started discovery and read every device."""
        self.emitter_lines.wait_for(lambda line: line == 'read %d' % program.pid, timeout,
                                    'the program to read every device')

    def emit(self, rate, seconds):
        self.emitter.stdin.write(b'emit %g %g\n' % (rate, seconds))
        self.emitter.stdin.flush()
        line = self.emitter_lines.wait_for(lambda line: line.startswith('emitted '), seconds * 4 + 30,
                                           'the end of the emission')
        return int(line.split()[1])

    def close(self):
        for program in self.programs:
            if program.poll() is None:
                program.send_signal(signal.SIGTERM)
        for program in self.programs:
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        self.emitter.stdin.close()
        self.emitter.wait(10)
        self.daemon.terminate()
        self.daemon.wait(10)


def drain(pids):
    """Waits until none of the processes is still working through signals
    queued for it: a quarter of a second with under a quarter of a core."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        before = [cpu_seconds(pid) for pid in pids]
        time.sleep(0.25)
        if all(cpu_seconds(pid) - b < 0.25 * 0.25 for pid, b in zip(pids, before)):
            return
    raise RuntimeError('a receiver was still busy a minute after the emission ended')


def measure_idle(options, program, arguments):
    with tempfile.TemporaryDirectory(prefix='tw-real-path-') as folder:
        world = World(options, 0, folder)
        try:
            process = world.start(program, arguments)
            world.wait_until_read(process)
            time.sleep(options.settle)
            switches = context_switches(process.pid)
            cpu = cpu_seconds(process.pid)
            time.sleep(options.idle_seconds)
            return ((context_switches(process.pid) - switches) / options.idle_seconds,
                    (cpu_seconds(process.pid) - cpu) / options.idle_seconds)
        finally:
            world.close()


def measure_signals(options, program, devices):
    with tempfile.TemporaryDirectory(prefix='tw-real-path-') as folder:
        world = World(options, devices, folder)
        client = None
        try:
            client = subprocess.Popen([options.client], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      env=world.env)
            client_lines = LineReader(client)
            client_lines.wait_for(lambda line: line == 'subscribed', 30, 'the bare client')
            process = world.start(program, [])
            world.wait_until_read(process)
            time.sleep(options.settle)
            # With the phones there and nothing heard: the program's own cost per second.
            quiet = cpu_seconds(process.pid)
            time.sleep(options.quiet_seconds)
            quiet = (cpu_seconds(process.pid) - quiet) / options.quiet_seconds
            pids = [process.pid, client.pid]

            def client_count():
                client.stdin.write(b'count\n')
                client.stdin.flush()
                return int(client_lines.wait_for(lambda line: line.startswith('received '), 30,
                                                 'the client\'s count').split()[1])

            counted = client_count()
            start = [cpu_seconds(pid) for pid in pids]
            sent = world.emit(options.rate, options.seconds)
            drain(pids)
            used = [cpu_seconds(pid) - s for pid, s in zip(pids, start)]
            if process.poll() is not None:
                raise RuntimeError('the program ended during the emission')
            # The RSSI changes, and what else BlueZ said meanwhile (values read by the program).
            received = client_count() - counted
            return {'program_us': used[0] / sent * 1e6, 'client_us': used[1] / sent * 1e6, 'sent': sent,
                    'received': received, 'quiet_cpu': quiet}
        finally:
            if client and client.poll() is None:
                client.kill()
                client.wait()
            world.close()


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-nolisten', 'tcp', '-screen', '0',
                               '1280x1024x24'], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b''
    while not number.endswith(b'\n'):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError('Xvfb did not start')
        number += chunk
    os.close(read_end)
    return server, ':' + number.decode().strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('build_dir')
    parser.add_argument('--compare', action='append', default=[], metavar='LABEL=PROGRAM',
                        help='also measure another build of the program, in turn with this one')
    parser.add_argument('--rate', type=float, default=5000, help='RSSI changes a second (default 5000)')
    parser.add_argument('--seconds', type=float, default=10, help='length of one emission (default 10)')
    parser.add_argument('--sizes', default='100,1000', help='numbers of phones (default 100,1000)')
    parser.add_argument('--rounds', type=int, default=1, help='rounds of every measurement; medians shown')
    parser.add_argument('--idle-seconds', type=float, default=10)
    parser.add_argument('--quiet-seconds', type=float, default=5)
    parser.add_argument('--settle', type=float, default=3, help='seconds after start-up before measuring')
    parser.add_argument('--xvfb', action='store_true',
                        help='show the window on an Xvfb server (Qt\'s xcb) instead of Qt\'s offscreen platform')
    options = parser.parse_args()

    build = os.path.abspath(options.build_dir)
    options.emitter = os.path.join(build, 'bench', 'tw-bluez-emitter')
    options.client = os.path.join(build, 'bench', 'tw-bare-client')
    programs = [('this', os.path.join(build, 'Tarnwick.app', 'Contents', 'MacOS', 'Tarnwick'))]
    for entry in options.compare:
        label, _, path = entry.partition('=')
        programs.append((label, os.path.abspath(path)))
    for path in [options.emitter, options.client] + [p for _, p in programs]:
        if not os.access(path, os.X_OK):
            sys.exit('real_path: %s is missing: build %s with the benchmarks first' % (path, options.build_dir))
    if not shutil.which('dbus-daemon'):
        sys.exit('real_path: dbus-daemon is missing')
    sizes = [int(size) for size in options.sizes.split(',') if size]

    xvfb = None
    options.display = None
    options.qpa = 'offscreen'
    if options.xvfb:
        xvfb, options.display = start_xvfb()
        options.qpa = 'xcb'
    try:
        print('real path: %g RSSI changes a second for %g s, Qt platform %s, %d round(s), load average %s'
              % (options.rate, options.seconds, options.qpa, options.rounds,
                 ' '.join('%.1f' % load for load in os.getloadavg())), flush=True)
        idle = {(label, shown): [] for label, _ in programs for shown in (True, False)}
        results = {(label, size): [] for label, _ in programs for size in sizes}
        for _ in range(options.rounds):
            for label, path in programs:
                for shown in (True, False):
                    idle[(label, shown)].append(measure_idle(options, path, [] if shown else ['autolaunch']))
            for size in sizes:
                for label, path in programs:
                    results[(label, size)].append(measure_signals(options, path, size))

        def median(values):
            return statistics.median(values)

        for label, _ in programs:
            for shown in (True, False):
                rows = idle[(label, shown)]
                print('%-6s idle, no phone, window %-21s %6.2f wake-ups/s, %5.2f %% CPU'
                      % (label, 'shown and scanning:' if shown else 'hidden:',
                         median([r[0] for r in rows]), 100 * median([r[1] for r in rows])))
        worst = {}
        for size in sizes:
            for label, _ in programs:
                rows = results[(label, size)]
                ratios = [r['program_us'] / r['client_us'] for r in rows]
                short = [r for r in rows if r['received'] < r['sent']]
                print('%-6s %4d phones: program %6.1f us/signal, bare client %5.1f us/signal, ratio %.2f '
                      '[%s]; %d signals; program with no signal %.1f %% CPU%s'
                      % (label, size, median([r['program_us'] for r in rows]),
                         median([r['client_us'] for r in rows]), median(ratios),
                         ' '.join('%.2f' % r for r in ratios), rows[0]['sent'],
                         100 * median([r['quiet_cpu'] for r in rows]),
                         '; the client missed signals' if short else ''), flush=True)
                worst[label] = max(worst.get(label, 0), median(ratios))
        for label, _ in programs[1:]:
            print('ratio of %s %.2f' % (label, worst[label]))
        print('ratio %.2f' % worst['this'])
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()


if __name__ == '__main__':
    main()
