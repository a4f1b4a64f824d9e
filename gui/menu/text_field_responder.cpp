/*
 * Maps the seven Edit action names onto Qt's own text widgets. responds() admits a widget only
 * when the name is in kActions and the widget is a line edit, a spin box with a line-edit child, a
 * QTextEdit or a QPlainTextEdit. validate() and perform() dispatch in that same order, so a spin
 * box is always handled through its inner line edit. Line edits and the two document-based editors
 * have separate helpers because they report selection, undo and emptiness through different calls.
 */
#include "gui/menu/text_field_responder.h"

#include <QAbstractSpinBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <array>
#include <string_view>

namespace {

// Only these names pass is_text_action, so the last branch of each validate helper is reached by
// "delete" alone.
constexpr std::array<std::string_view, 7> kActions = {"cut", "copy", "paste", "selectAll", "undo", "redo", "delete"};

QLineEdit* line_edit_of(QWidget* widget) {
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return line;
    // A spin box edits its value in a line edit of its own.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return spin->findChild<QLineEdit*>();
    return nullptr;
}

bool validate_line(QLineEdit* line, std::string_view action) {
    bool editable = !line->isReadOnly();
    // Password, NoEcho and PasswordEchoOnEdit all count as hiding the text, which keeps cut and
    // copy disabled.
    bool shows_text = line->echoMode() == QLineEdit::Normal;
    if (action == "cut") return editable && shows_text && line->hasSelectedText();
    if (action == "copy") return shows_text && line->hasSelectedText();
    // Paste is judged by the clipboard's plain text, so clipboard content with no text form leaves
    // it disabled.
    if (action == "paste") return editable && !QGuiApplication::clipboard()->text().isEmpty();
    if (action == "selectAll") return !line->text().isEmpty();
    if (action == "undo") return editable && line->isUndoAvailable();
    if (action == "redo") return editable && line->isRedoAvailable();
    return editable && line->hasSelectedText();  // delete
}

void perform_line(QLineEdit* line, std::string_view action) {
    if (action == "cut") line->cut();
    if (action == "copy") line->copy();
    if (action == "paste") line->paste();
    if (action == "selectAll") line->selectAll();
    if (action == "undo") line->undo();
    if (action == "redo") line->redo();
    // The tests are not chained with else, but the names are distinct, so exactly one call runs
    // for any name in kActions.
    if (action == "delete") line->del();
}

// QTextEdit and QPlainTextEdit share these operations without sharing a base.
template <class Edit>
bool validate_edit(Edit* edit, std::string_view action) {
    bool editable = !edit->isReadOnly();
    bool selected = edit->textCursor().hasSelection();
    if (action == "cut") return editable && selected;
    if (action == "copy") return selected;
    // The editors are asked through canPaste(), not through the clipboard's text as line edits
    // are.
    if (action == "paste") return editable && edit->canPaste();
    if (action == "selectAll") return !edit->document()->isEmpty();
    if (action == "undo") return editable && edit->document()->isUndoAvailable();
    if (action == "redo") return editable && edit->document()->isRedoAvailable();
    return editable && selected;  // delete
}

template <class Edit>
void perform_edit(Edit* edit, std::string_view action) {
    if (action == "cut") edit->cut();
    if (action == "copy") edit->copy();
    if (action == "paste") edit->paste();
    if (action == "selectAll") edit->selectAll();
    if (action == "undo") edit->undo();
    if (action == "redo") edit->redo();
    // The editors have no delete call. Removing the selection through textCursor() does the same
    // job, because the returned cursor still edits the shared document.
    if (action == "delete") edit->textCursor().removeSelectedText();
}

bool is_text_action(const std::string& action) {
    for (std::string_view known : kActions)
        if (known == action) return true;
    return false;
}

}  // namespace

bool TextFieldResponder::responds(QWidget* widget, const std::string& action) {
    if (!widget || !is_text_action(action)) return false;
    // A spin box qualifies only through its line-edit child.
    return line_edit_of(widget) || qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
}

bool TextFieldResponder::validate(QWidget* widget, const std::string& action) {
    if (!responds(widget, action)) return false;
    if (QLineEdit* line = line_edit_of(widget)) return validate_line(line, action);
    if (auto* edit = qobject_cast<QTextEdit*>(widget)) return validate_edit(edit, action);
    // responds() has passed and the other two kinds were ruled out, so the widget here is a
    // QPlainTextEdit and the cast yields no null.
    return validate_edit(qobject_cast<QPlainTextEdit*>(widget), action);
}

bool TextFieldResponder::perform(QWidget* widget, const std::string& action) {
    if (!responds(widget, action)) return false;
    if (QLineEdit* line = line_edit_of(widget))
        perform_line(line, action);
    else if (auto* edit = qobject_cast<QTextEdit*>(widget))
        perform_edit(edit, action);
    else
        perform_edit(qobject_cast<QPlainTextEdit*>(widget), action);
    // Answers true once the action was dispatched, whether or not it changed anything; validate()
    // is what tells whether it could.
    return true;
}
