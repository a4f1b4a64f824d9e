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
// Characters missing from the keyboard map are typed through spare keycodes
// remapped for the occasion. A receiver looks a key up in the map when it
// reads the key, which may be after we sent it, so the spare keycodes are
// given back only at the start of the next text, or when this object ends.
class X11Typist {
public:
    explicit X11Typist(std::vector<std::string> lockers = LockerProcesses::known_lockers(),
                       std::string display_name = {}, std::string proc_root = "/proc");
    ~X11Typist();
    X11Typist(const X11Typist&) = delete;
    X11Typist& operator=(const X11Typist&) = delete;

    // Types the UTF-8 text key by key; the failure's text (never the text
    // typed), or none when every key went to the locker.
    std::optional<std::string> type_text(const std::string& text);
    // Presses Return, under the same condition.
    std::optional<std::string> press_return();

private:
    std::optional<std::string> type_keysyms(const std::vector<unsigned long>& keysyms);
    void restore_spare_keycodes(X11Connection& connection);

    X11LockerDetector detector_;
    std::string display_name_;
    std::vector<int> remapped_;
};

}  // namespace platform
