#include "platform/linux/x11/x11_typist.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/linux/x11/x11_connection.h"
#include "platform/text/utf8.h"

namespace platform {

namespace {

// The keysym that types a code point: Latin-1 keysyms are the code points
// themselves, the rest of Unicode sits above 0x1000000.
std::optional<KeySym> keysym_for(char32_t code_point) {
    if (code_point < 0x20 || (code_point >= 0x7f && code_point < 0xa0)) return std::nullopt;
    if (code_point <= 0xff) return code_point;
    return 0x1000000 | code_point;
}

// The code points of well-formed UTF-8.
std::vector<char32_t> code_points(const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        char32_t code_point = length == 1 ? lead : lead & (0x3f >> (length - 1));
        for (int k = 1; k < length; ++k)
            code_point = (code_point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        out.push_back(code_point);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// The keyboard map as the core protocol gives it.
class KeyboardMap {
public:
    explicit KeyboardMap(Display* display) {
        XDisplayKeycodes(display, &min_, &max_);
        syms_ = XGetKeyboardMapping(display, static_cast<KeyCode>(min_), max_ - min_ + 1, &per_keycode_);
    }
    ~KeyboardMap() {
        if (syms_ != nullptr) XFree(syms_);
    }
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;

    KeySym at(int keycode, int index) const {
        if (syms_ == nullptr || index >= per_keycode_) return NoSymbol;
        return syms_[(keycode - min_) * per_keycode_ + index];
    }
    // The key typing `keysym` plainly (level 0) or with Shift (level 1).
    std::optional<std::pair<int, bool>> find(KeySym keysym) const {
        for (int level : {0, 1})
            for (int keycode = min_; keycode <= max_; ++keycode)
                if (at(keycode, level) == keysym) return std::pair{keycode, level == 1};
        return std::nullopt;
    }
    // Keycodes bound to nothing, from the top, where no real key lives.
    std::vector<int> spare() const {
        std::vector<int> found;
        for (int keycode = max_; keycode >= min_; --keycode) {
            bool empty = true;
            for (int i = 0; i < per_keycode_ && empty; ++i) empty = at(keycode, i) == NoSymbol;
            if (empty) found.push_back(keycode);
        }
        return found;
    }

private:
    int min_ = 0;
    int max_ = 0;
    int per_keycode_ = 0;
    KeySym* syms_ = nullptr;
};

// Sets Caps Lock and the layout group aside while it lives: the keyboard map
// gives each character at group 1, level 1 or 2, and a locked Caps Lock would
// turn letters to the other case. Puts back what it changed.
class PlainKeyboardState {
public:
    explicit PlainKeyboardState(Display* display) : display_(display) {
        XkbStateRec state{};
        if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return;
        caps_lock_ = (state.locked_mods & LockMask) != 0;
        group_ = state.locked_group;
        if (caps_lock_) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
        if (group_ != 0) XkbLockGroup(display_, XkbUseCoreKbd, 0);
    }
    ~PlainKeyboardState() {
        if (caps_lock_) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
        if (group_ != 0) XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(group_));
        XSync(display_, False);
    }
    PlainKeyboardState(const PlainKeyboardState&) = delete;
    PlainKeyboardState& operator=(const PlainKeyboardState&) = delete;

private:
    Display* display_;
    bool caps_lock_ = false;
    int group_ = 0;
};

}  // namespace

X11Typist::X11Typist(std::vector<std::string> lockers, std::string display_name, std::string proc_root)
    : detector_(std::move(lockers), display_name, std::move(proc_root)), display_name_(std::move(display_name)) {}

X11Typist::~X11Typist() {
    give_back_spare_keys();
}

void X11Typist::give_back_spare_keys() {
    if (remapped_.empty()) return;
    std::string failure;
    if (std::unique_ptr<X11Connection> connection = X11Connection::open(display_name_, failure))
        give_back_if_unlocked(*connection);
}

void X11Typist::give_back_if_unlocked(X11Connection& connection) {
    if (remapped_.empty() || detector_.locked(connection)) return;
    for (int keycode : remapped_) {
        KeySym nothing = NoSymbol;
        XChangeKeyboardMapping(connection.display(), keycode, 1, &nothing, 1);
    }
    remapped_.clear();
    connection.sync_and_clear_errors();
}

std::optional<std::string> X11Typist::type_text(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (!decode_utf8(std::span<const std::uint8_t>(bytes, text.size()))) return "The text to type is not UTF-8";
    std::vector<KeySym> keysyms;
    for (const char32_t code_point : code_points(text)) {
        const std::optional<KeySym> keysym = keysym_for(code_point);
        if (!keysym) return "The text to type holds a control character";
        keysyms.push_back(*keysym);
    }
    return type_keysyms(keysyms);
}

std::optional<std::string> X11Typist::press_return() {
    return type_keysyms({XK_Return});
}

std::optional<std::string> X11Typist::type_keysyms(const std::vector<unsigned long>& keysyms) {
    std::string failure;
    std::unique_ptr<X11Connection> connection = X11Connection::open(display_name_, failure);
    if (!connection) return failure;
    Display* display = connection->display();
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor))
        return "The X server offers no XTest extension to type with";
    if (!detector_.locked(*connection)) {
        // Whoever received the earlier keys is done with them.
        give_back_if_unlocked(*connection);
        return "No known screen locker holds the keyboard; nothing was typed";
    }
    const PlainKeyboardState plain(display);
    return type_on(*connection, keysyms);
}

std::optional<std::string> X11Typist::map_missing(X11Connection& connection,
                                                  const std::vector<unsigned long>& keysyms) {
    Display* display = connection.display();
    const KeyboardMap map(display);
    std::vector<KeySym> missing;
    for (const KeySym keysym : keysyms)
        if (!map.find(keysym) && std::find(missing.begin(), missing.end(), keysym) == missing.end())
            missing.push_back(keysym);
    if (missing.empty()) return std::nullopt;
    const std::vector<int> spare = map.spare();
    if (spare.size() < missing.size()) return "The keyboard map has no spare key to type a character with";
    // Each change of the map makes receivers fetch it again, and a receiver
    // still fetching for one change may drop the next (Xlib does): its keys
    // would then read as nothing. So every missing character is mapped before
    // the first key, in one request. Spare keycodes lie scattered between
    // real keys; the keyboard extension's request carries the keys in between
    // exactly as the server described them, so they stay as they are.
    XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (xkb == nullptr) return "The X server did not describe its keyboard map";
    XkbMapChangesRec changes{};
    std::vector<int> keycodes;
    bool described = true;
    for (std::size_t k = 0; k < missing.size() && described; ++k) {
        const int keycode = spare[k];
        int one_level[XkbNumKbdGroups] = {XkbOneLevelIndex};
        described = XkbChangeTypesOfKey(xkb, keycode, 1, XkbGroup1Mask, one_level, &changes) == Success;
        if (described) {
            XkbKeySymsPtr(xkb, keycode)[0] = missing[k];
            keycodes.push_back(keycode);
        }
    }
    if (described) {
        const auto [lowest, highest] = std::minmax_element(keycodes.begin(), keycodes.end());
        changes.changed |= XkbKeySymsMask;
        changes.first_key_sym = static_cast<KeyCode>(*lowest);
        changes.num_key_syms = static_cast<unsigned char>(*highest - *lowest + 1);
    }
    const bool sent = described && XkbChangeMap(display, xkb, &changes);
    XkbFreeKeyboard(xkb, 0, True);
    if (!sent) {
        connection.sync_and_clear_errors();
        return "The X server refused to map a key to type with";
    }
    remapped_.insert(remapped_.end(), keycodes.begin(), keycodes.end());
    if (connection.sync_and_clear_errors()) return "The X server refused to map a key to type with";
    return std::nullopt;
}

std::optional<std::string> X11Typist::type_on(X11Connection& connection, const std::vector<unsigned long>& keysyms) {
    Display* display = connection.display();
    if (std::optional<std::string> failure = map_missing(connection, keysyms)) return failure;
    const KeyboardMap map(display);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    for (const KeySym keysym : keysyms) {
        if (!detector_.locked(connection)) return "No known screen locker holds the keyboard; nothing more was typed";
        const std::optional<std::pair<int, bool>> key = map.find(keysym);
        if (!key) return "The keyboard map lost a key to type with";
        if (key->second && shift != 0) XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, static_cast<unsigned>(key->first), True, CurrentTime);
        XTestFakeKeyEvent(display, static_cast<unsigned>(key->first), False, CurrentTime);
        if (key->second && shift != 0) XTestFakeKeyEvent(display, shift, False, CurrentTime);
        if (connection.sync_and_clear_errors()) return "The X server refused a typed key";
    }
    return std::nullopt;
}

}  // namespace platform
