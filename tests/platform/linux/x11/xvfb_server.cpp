/*
 * Runs a private Xvfb server for tests and gives them helpers that act on it through short-lived
 * Xlib connections. The helpers type marker keys with XTest, read the keyboard map and count
 * keycodes with no symbols, lock Caps Lock or a layout group through XKB, switch layouts with
 * setxkbmap, and force and read the screen saver. The constructor learns the display number from
 * the server's output, and every helper connects to that name. Only the screen-saver pair shares a
 * connection, kept open until destruction. KeyboardMappingChanges holds its own connection and
 * records each distinct range of XKB keysym changes it is sent.
 */
#include "tests/platform/linux/x11/xvfb_server.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>

#include <QDeadlineTimer>
#include <algorithm>
#include <stdexcept>

namespace testing_support {

namespace {

// A short-lived connection of the test's own.
class Client {
public:
    // Opening may fail and leave a null pointer, so every caller checks get() before use.
    explicit Client(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
    ~Client() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    // Copying is forbidden so that the connection is closed exactly once.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    Display* get() const { return display_; }

private:
    Display* display_;
};

}  // namespace

XvfbServer::XvfbServer() {
    // -displayfd 1: the server writes the display number it took to our end of its output.
    // -noreset: the keyboard's state and map outlive the last client, as on a desktop.
    server_.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
         QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!server_.waitForStarted(10000)) throw std::runtime_error("Cannot start Xvfb (is the xvfb package installed?)");
    QDeadlineTimer deadline(20000);
    // The display number arrives as the first line of the server's output; the wait also ends if
    // Xvfb exits or 20 seconds pass.
    while (!server_.canReadLine() && !deadline.hasExpired() && server_.state() == QProcess::Running)
        server_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    const QByteArray number = server_.readLine().trimmed();
    // An empty line means Xvfb exited or timed out before choosing a display; its stderr then
    // tells why.
    if (number.isEmpty())
        throw std::runtime_error("Xvfb printed no display number: " + server_.readAllStandardError().toStdString());
    // Joined as bytes: GCC 12 at -O3 warns falsely (-Wrestrict) about ":" put
    // in front of a std::string, and about ":" assigned to one here.
    display_name_ = (QByteArrayLiteral(":") + number).toStdString();
}

XvfbServer::~XvfbServer() {
    // The screen-saver connection is closed before the server is stopped.
    if (watcher_ != nullptr) XCloseDisplay(watcher_);
    server_.terminate();
    // Falls back to kill when Xvfb is still running ten seconds after being asked to terminate.
    if (!server_.waitForFinished(10000)) {
        server_.kill();
        server_.waitForFinished(10000);
    }
}

bool XvfbServer::type_marker_keys() {
    Client client(display_name_);
    if (client.get() == nullptr) return false;
    // Presses and releases x, then Return, each on whatever keycode the current map gives it; a
    // keysym missing from the map makes the method return false before that key is sent.
    for (const KeySym keysym : {static_cast<KeySym>(XK_x), static_cast<KeySym>(XK_Return)}) {
        const KeyCode keycode = XKeysymToKeycode(client.get(), keysym);
        if (keycode == 0) return false;
        XTestFakeKeyEvent(client.get(), keycode, True, CurrentTime);
        XTestFakeKeyEvent(client.get(), keycode, False, CurrentTime);
    }
    // XSync flushes the fake events and waits until the server has handled them, so the recorder
    // can be read straight after.
    XSync(client.get(), False);
    return true;
}

int XvfbServer::spare_keycodes() {
    const std::map<int, std::vector<unsigned long>> map = keyboard_map();
    // An empty map means the display could not be opened, and -1 cannot be confused with a real
    // count.
    if (map.empty()) return -1;
    return static_cast<int>(std::count_if(map.begin(), map.end(), [](const auto& key) { return key.second.empty(); }));
}

std::map<int, std::vector<unsigned long>> XvfbServer::keyboard_map() {
    Client client(display_name_);
    if (client.get() == nullptr) return {};
    int min = 0, max = 0, per_keycode = 0;
    XDisplayKeycodes(client.get(), &min, &max);
    // All keycodes come back in one request with per_keycode symbols each, so keycode k's symbols
    // start at index (k - min) * per_keycode.
    KeySym* syms = XGetKeyboardMapping(client.get(), static_cast<KeyCode>(min), max - min + 1, &per_keycode);
    std::map<int, std::vector<unsigned long>> map;
    for (int keycode = min; keycode <= max; ++keycode) {
        std::vector<unsigned long>& key = map[keycode];
        key.assign(syms + (keycode - min) * per_keycode, syms + (keycode - min + 1) * per_keycode);
        while (!key.empty() && key.back() == NoSymbol) key.pop_back();
    }
    XFree(syms);
    return map;
}

bool XvfbServer::set_caps_lock(bool on) {
    Client client(display_name_);
    if (client.get() == nullptr) return false;
    // Only the Lock bit is affected, leaving other locked modifiers alone; the state is then read
    // back to confirm the change took.
    if (!XkbLockModifiers(client.get(), XkbUseCoreKbd, LockMask, on ? LockMask : 0)) return false;
    XSync(client.get(), False);
    return caps_lock() == on;
}

std::optional<bool> XvfbServer::caps_lock() {
    Client client(display_name_);
    XkbStateRec state{};
    if (client.get() == nullptr || XkbGetState(client.get(), XkbUseCoreKbd, &state) != Success) return std::nullopt;
    return (state.locked_mods & LockMask) != 0;
}

bool XvfbServer::set_layouts(const QString& layouts) {
    QProcess setxkbmap;
    setxkbmap.start(QStringLiteral("setxkbmap"), {QStringLiteral("-display"), QString::fromStdString(display_name_),
                                                  QStringLiteral("-layout"), layouts});
    // Succeeds only if setxkbmap finished within 30 seconds and exited normally with status 0.
    return setxkbmap.waitForFinished(30000) && setxkbmap.exitStatus() == QProcess::NormalExit &&
           setxkbmap.exitCode() == 0;
}

bool XvfbServer::set_group(int group) {
    Client client(display_name_);
    if (client.get() == nullptr) return false;
    // Sets the locked group index, for example 1 for the second layout of "us,ru"; the read-back
    // below confirms the server took it.
    if (!XkbLockGroup(client.get(), XkbUseCoreKbd, static_cast<unsigned>(group))) return false;
    XSync(client.get(), False);
    return this->group() == group;
}

std::optional<int> XvfbServer::group() {
    Client client(display_name_);
    XkbStateRec state{};
    if (client.get() == nullptr || XkbGetState(client.get(), XkbUseCoreKbd, &state) != Success) return std::nullopt;
    return state.locked_group;
}

bool XvfbServer::activate_screen_saver() {
    // The connection is kept in watcher_ and reused by screen_saver_on(), and it is closed only by
    // the destructor.
    if (watcher_ == nullptr) watcher_ = XOpenDisplay(display_name_.c_str());
    if (watcher_ == nullptr) return false;
    XForceScreenSaver(watcher_, ScreenSaverActive);
    XSync(watcher_, False);
    return screen_saver_on();
}

bool XvfbServer::screen_saver_on() {
    int event_base = 0, error_base = 0;
    // Without a connection or the screen saver extension, the saver counts as off.
    if (watcher_ == nullptr || !XScreenSaverQueryExtension(watcher_, &event_base, &error_base)) return false;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    // The state is read for the default screen's root window; a failed query also counts as off.
    const bool on =
        XScreenSaverQueryInfo(watcher_, DefaultRootWindow(watcher_), info) != 0 && info->state == ScreenSaverOn;
    XFree(info);
    return on;
}

KeyboardMappingChanges::KeyboardMappingChanges(const std::string& display_name)
    : display_(XOpenDisplay(display_name.c_str())) {
    if (display_ == nullptr) return;
    // major and minor pass the client's XKB version in and receive the server's.
    int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    // Only map notifications are selected; if XKB is missing or the selection fails, the
    // connection is dropped and distinct_changes returns nullopt.
    if (!XkbQueryExtension(display_, &opcode, &event_base_, &error_base, &major, &minor) ||
        !XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask)) {
        XCloseDisplay(display_);
        display_ = nullptr;
        return;
    }
    // The round trip puts the selection in force before the caller changes the map, so no change
    // is missed.
    XSync(display_, False);
}

KeyboardMappingChanges::~KeyboardMappingChanges() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

std::optional<std::size_t> KeyboardMappingChanges::distinct_changes() {
    if (display_ == nullptr) return std::nullopt;
    // A round trip: every event the server sent before answering is in.
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // All XKB events share the one core type event_base_ and are told apart by xkb_type.
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        if (event.type == event_base_ && xkb.any.xkb_type == XkbMapNotify && (xkb.map.changed & XkbKeySymsMask) != 0) {
            // Keyed by first keycode and count, so a notification for a range already seen does
            // not raise the count.
            seen_.emplace(xkb.map.first_key_sym, xkb.map.num_key_syms);
        }
    }
    return seen_.size();
}

}  // namespace testing_support
