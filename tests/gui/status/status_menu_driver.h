#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <string>
#include <vector>

#include "gui/status/status_menu_item.h"

namespace status_test {

using Lines = std::vector<std::string>;

// Opens the menu as a click on the status icon does, so it decides what its
// items show, and reads it: one line per item, "TITLE" with " [disabled]",
// " [checked]" and " [key K]" as they apply; "---" for a separator.
inline Lines open_and_read(QMenu* menu) {
    Lines lines;
    if (!menu) return {"no menu"};
    menu->popup(QPoint(10, 10));
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            lines.push_back("---");
            continue;
        }
        std::string line = StatusMenuItem::shown_title(*action);
        if (!action->isEnabled()) line += " [disabled]";
        if (action->isCheckable() && action->isChecked()) line += " [checked]";
        if (auto* item = qobject_cast<StatusMenuItem*>(action); item && !item->key_equivalent().empty())
            line += " [key " + item->key_equivalent() + "]";
        lines.push_back(line);
    }
    menu->hide();
    return lines;
}

// Opens the menu and clicks the item with that title, as a user does.
inline void choose(QMenu* menu, const std::string& title) {
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (QAction* action : menu->actions()) {
        if (StatusMenuItem::shown_title(*action) != title) continue;
        ASSERT_TRUE(action->isEnabled()) << title << " is disabled";
        const QPoint centre = menu->actionGeometry(action).center();
        QTest::mouseMove(menu, centre);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, centre);
        return;
    }
    menu->hide();
    FAIL() << "no item titled " << title;
}

}  // namespace status_test
