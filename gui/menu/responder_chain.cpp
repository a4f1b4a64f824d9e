/*
 * Finds the first responder that can run a menu item's action by name, then validates or runs the
 * action there. responders() builds the chain from the focused widget up to its window and adds
 * the application at the end. responds() tests three kinds of operation in a fixed order: an
 * invokable method, then the text-field actions, then performClose on a window. validate() and
 * send() repeat that order on the target from target_for(), so a responder with an invokable
 * method of the action's name is always asked through that method.
 */
#include "gui/menu/responder_chain.h"

#include <QApplication>
#include <QMetaMethod>
#include <QWidget>

#include "gui/menu/application_responder.h"
#include "gui/menu/text_field_responder.h"
#include "platform/runtime/clock.h"

namespace {

constexpr const char* kPerformClose = "performClose";

int operation_index(QObject* responder, const std::string& action) {
    // For the action "copy" the signature looked up is "copy(QObject*)", so a method with no
    // argument or another argument type does not count as an operation.
    QByteArray signature = QMetaObject::normalizedSignature((action + "(QObject*)").c_str());
    return responder->metaObject()->indexOfMethod(signature);
}

bool own_validation(QObject* responder, const std::string& action) {
    int index = responder->metaObject()->indexOfMethod("validateMenuItem(QString)");
    // A responder without validateMenuItem leaves every operation it has enabled.
    if (index < 0) return true;
    // If the invoke call does not run, valid stays false and the item is disabled.
    bool valid = false;
    responder->metaObject()->method(index).invoke(responder, Qt::DirectConnection, Q_RETURN_ARG(bool, valid),
                                                  Q_ARG(QString, QString::fromStdString(action)));
    return valid;
}

QWidget* as_window(QObject* responder) {
    auto* widget = qobject_cast<QWidget*>(responder);
    return widget && widget->isWindow() ? widget : nullptr;
}

}  // namespace

std::vector<QObject*> ResponderChain::responders() {
    std::vector<QObject*> chain;
    QWidget* widget = QApplication::focusWidget();
    if (!widget) widget = QApplication::activeWindow();
    // Up to the window and no further: a dialog's parent is another window.
    for (; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) chain.push_back(widget);
    chain.push_back(&ApplicationResponder::shared());
    return chain;
}

bool ResponderChain::responds(QObject* responder, const std::string& action) {
    if (!responder || action.empty()) return false;
    if (operation_index(responder, action) >= 0) return true;
    if (TextFieldResponder::responds(qobject_cast<QWidget*>(responder), action)) return true;
    // Only a top-level widget answers performClose; a child widget inside the window never does.
    return action == kPerformClose && as_window(responder);
}

QObject* ResponderChain::target_for(const std::string& action) {
    for (QObject* responder : responders())
        if (responds(responder, action)) return responder;
    return nullptr;
}

bool ResponderChain::validate(const std::string& action) {
    QObject* target = target_for(action);
    if (!target) return false;
    if (operation_index(target, action) >= 0) return own_validation(target, action);
    if (auto* widget = qobject_cast<QWidget*>(target); TextFieldResponder::responds(widget, action))
        return TextFieldResponder::validate(widget, action);
    // Reached only for performClose, since responds() admits nothing else that is not a method or
    // a text field, so the target here is a window.
    return as_window(target)->isVisible();  // performClose
}

bool ResponderChain::send(const std::string& action, QObject* sender) {
    try {
        // A disabled action, or one with no target, answers false without running anything.
        if (!validate(action)) return false;
        QObject* target = target_for(action);
        if (int index = operation_index(target, action); index >= 0) {
            target->metaObject()->method(index).invoke(target, Qt::DirectConnection, Q_ARG(QObject*, sender));
        } else if (auto* widget = qobject_cast<QWidget*>(target); TextFieldResponder::responds(widget, action)) {
            TextFieldResponder::perform(widget, action);
        } else {
            as_window(target)->close();
        }
        return true;
    } catch (...) {
        // Exceptions thrown by validateMenuItem, as well as by the operation itself, are reported
        // here and turned into a false answer.
        platform::report_current_exception("menu action");
        return false;
    }
}
