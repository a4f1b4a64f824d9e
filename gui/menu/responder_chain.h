#pragma once

#include <string>
#include <vector>

class QObject;

// Where a menu item's action goes: along the responder chain, the focused
// widget (the active window when nothing has focus), its parents, its window,
// then the application. The first responder that has an operation of the
// action's name is its target.
//
// A responder has an operation when it is
//  - a text field, for the Edit actions (TextFieldResponder);
//  - a window, for performClose;
//  - any object with an invokable `action(QObject* sender)`, which may add an
//    invokable `bool validateMenuItem(QString action)` to say whether the
//    action can run now (the application does so).
// An item whose action has no target, or whose target says it cannot run
// now, is disabled.
class ResponderChain {
public:
    ResponderChain() = delete;

    // The responders in the order an action visits them.
    static std::vector<QObject*> responders();
    // Whether `responder` has an operation of that name.
    static bool responds(QObject* responder, const std::string& action);
    // The first responder of the chain that has the operation; null when none.
    static QObject* target_for(const std::string& action);
    // Whether an item with that action is enabled now.
    static bool validate(const std::string& action);
    // Runs the action at its target when it is enabled; answers whether it
    // ran. What the action throws is reported in one line and goes no
    // further.
    static bool send(const std::string& action, QObject* sender);
};
