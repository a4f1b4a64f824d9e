#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11/x11_locker_detector.h"

namespace platform {

// Types into a plain X11 screen locker with the XTest extension, and only
// into one: before every key, a locker from the list must hold the keyboard
// grab, so that a password never lands in another program.
//
// The keys come out as the text says whatever the keyboard's lock state:
// Caps Lock and the layout group are set aside while typing and put back
// afterwards (a key event carries the state it was typed in).
//
// Characters missing from the keyboard map are typed through spare keycodes
// remapped for the occasion, all of a text's in one change before its first
// key (a receiver may miss a change that follows another closely). A receiver looks a key up in the map when it
// reads the key, which may be long after we sent it, so a spare keycode keeps
// its character until no listed locker holds the grab any more (the receiver
// is done with what it was sent): give_back_spare_keys() checks for that, and
// a later text reuses a character's keycode.
class X11Typist {
public:
    explicit X11Typist(std::vector<std::string> lockers = LockerProcesses::known_lockers(),
                       std::string display_name = {}, std::string proc_root = "/proc");
    // Gives the spare keycodes back, unless a listed locker still holds the grab.
    ~X11Typist();
    X11Typist(const X11Typist&) = delete;
    X11Typist& operator=(const X11Typist&) = delete;

    // Types the UTF-8 text key by key; the failure's text (never the text
    // typed), or none when every key went to the locker.
    std::optional<std::string> type_text(const std::string& text);
    // Presses Return, under the same condition.
    std::optional<std::string> press_return();

    // Unmaps the spare keycodes this typist mapped, once no listed locker
    // holds the keyboard grab; while one does, it keeps them.
    void give_back_spare_keys();

private:
    std::optional<std::string> type_keysyms(const std::vector<unsigned long>& keysyms);
    std::optional<std::string> type_on(X11Connection& connection, const std::vector<unsigned long>& keysyms);
    // Maps the characters the keyboard map lacks to spare keycodes.
    std::optional<std::string> map_missing(X11Connection& connection, const std::vector<unsigned long>& keysyms);
    void give_back_if_unlocked(X11Connection& connection);

    X11LockerDetector detector_;
    std::string display_name_;
    std::vector<int> remapped_;
};

}  // namespace platform
