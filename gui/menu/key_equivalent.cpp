#include "gui/menu/key_equivalent.h"

#include <QString>

#include "gui/menu/menu_item.h"

QKeySequence KeyEquivalent::shortcut(const std::string& key_equivalent, unsigned modifier_mask) {
    QString text = QString::fromStdString(key_equivalent);
    if (text.size() != 1) return {};
    QChar character = text.at(0);
    Qt::KeyboardModifiers modifiers;
    if (modifier_mask & MenuItem::kCommandKeyMask) modifiers |= Qt::ControlModifier;
    if (modifier_mask & MenuItem::kAlternateKeyMask) modifiers |= Qt::AltModifier;
    if (modifier_mask & MenuItem::kControlKeyMask) modifiers |= Qt::MetaModifier;
    if (character.isUpper()) modifiers |= Qt::ShiftModifier;
    // Qt names a printable key by its upper-case character: "a" and "A" are
    // both Key_A, "+" is Key_Plus.
    auto key = static_cast<Qt::Key>(character.toUpper().unicode());
    return QKeySequence(QKeyCombination(modifiers, key));
}
