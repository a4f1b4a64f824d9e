/*
 * Checks that a sheet begun from any widget is shown as a window-modal dialog parented to that
 * widget's top-level window, and is recorded there until it ends. With no parent it is an
 * application-modal dialog instead, and attached() finds the sheet from the window or from any
 * widget inside it.
 */
#include "gui/sheet.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

TEST(SheetTest, ASheetIsTheWindowModalChildOfItsParentsWindowUntilItEnds) {
    QWidget window;
    auto* inner = new QLineEdit(&window);
    window.show();
    auto* dialog = new QDialog;
    // Before begin() no sheet is recorded for the window.
    EXPECT_EQ(Sheet::attached(&window), nullptr);

    // Begun from a widget inside the window, the sheet goes on the window.
    Sheet::begin(inner, dialog);
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(Sheet::attached(&window), dialog);
    EXPECT_EQ(Sheet::attached(inner), dialog);

    Sheet::end(inner, dialog);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Sheet::attached(&window), nullptr);
}

TEST(SheetTest, WithoutAParentTheSheetIsAnApplicationModalDialog) {
    QDialog dialog;
    Sheet::begin(nullptr, &dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    Sheet::end(nullptr, &dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Sheet::attached(nullptr), nullptr);
}

}  // namespace
