#pragma once

class QWidget;

// Sheets: a dialog shown window-modal on its parent's window, which blocks
// input to that window only. Ending a sheet hides it and gives the focus back
// to the parent window. A sheet begun without a parent is shown as an
// application-modal dialog of its own.
class Sheet {
public:
    Sheet() = delete;

    static void begin(QWidget* parent, QWidget* sheet);
    static void end(QWidget* parent, QWidget* sheet);
    // The window's attached sheet: its visible window-modal child window, or
    // null when it has none.
    static QWidget* attached(QWidget* window);
};
