#pragma once

#include <string>

class QWidget;

// What a text field does with the Edit menu's actions: cut, copy, paste,
// selectAll, undo, redo and delete. Line edits, spin boxes (through their
// line edit), text edits and plain text edits answer them. An action is
// enabled only when it can do something: copying needs a selection, cutting,
// pasting and deleting need an editable field, undo and redo need something
// to undo or redo. A field that hides its text (a password) never gives it
// away through cut or copy.
class TextFieldResponder {
public:
    TextFieldResponder() = delete;

    // Whether `widget` is a text field that has that action.
    static bool responds(QWidget* widget, const std::string& action);
    // Whether the action can do something in `widget` now.
    static bool validate(QWidget* widget, const std::string& action);
    // Runs the action in `widget`; answers false when it does not respond.
    static bool perform(QWidget* widget, const std::string& action);
};
