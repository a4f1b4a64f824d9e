#pragma once

#include <QKeySequence>
#include <string>

// The keyboard shortcut of a menu item's key equivalent on this desktop:
// Command is Ctrl, Option is Alt, Control is Meta, and a key equivalent that
// is an upper-case letter also needs Shift. An empty key equivalent is no
// shortcut.
class KeyEquivalent {
public:
    KeyEquivalent() = delete;

    static QKeySequence shortcut(const std::string& key_equivalent, unsigned modifier_mask);
};
