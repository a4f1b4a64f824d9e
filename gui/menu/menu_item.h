#pragma once

#include <memory>
#include <string>

class Menu;

// One entry of a menu as the menu model holds it: a title, the action sent
// along the responder chain when it is chosen (empty: none), a key equivalent
// and its modifiers, and an optional submenu. A separator has none of these.
// Items carry no target: their actions always go along the responder chain.
struct MenuItem {
    // Modifier bits of a key equivalent, with the values the menu model has
    // always used; a key equivalent that is an upper-case letter also needs
    // Shift, which is not part of the mask.
    static constexpr unsigned kCommandKeyMask = 1u << 20;    // 1048576
    static constexpr unsigned kAlternateKeyMask = 1u << 19;  // 524288, Option
    static constexpr unsigned kControlKeyMask = 1u << 18;    // 262144

    std::string title;
    std::string action;
    std::string key_equivalent;
    unsigned key_equivalent_modifier_mask = kCommandKeyMask;
    std::shared_ptr<Menu> submenu;
    bool is_separator = false;

    static MenuItem separator_item() {
        MenuItem item;
        item.is_separator = true;
        return item;
    }
};
