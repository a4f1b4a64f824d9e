#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/value.h"

class QAction;

// Where a menu item's action is sent: something with operations by name.
// A target answers an action either from its own table of operations or,
// when it stands for a Qt object, through a slot or invokable method of that
// name taking the sending item or nothing.
//
// Classes reach each other's class-level operations through the target of
// the class's name (class_named): the class adds its operations there, and a
// menu item naming an operation that nobody added yet is shown disabled.
// Besides actions, a target answers queries: named values its owner reads
// afresh each time.
class ActionTarget {
public:
    using Operation = std::function<void(QAction* sender)>;
    using Query = std::function<platform::Value()>;

    explicit ActionTarget(std::string name, QObject* object = nullptr);
    ActionTarget(const ActionTarget&) = delete;
    ActionTarget& operator=(const ActionTarget&) = delete;

    // The target of a class's class-level operations, made on first use and
    // kept for the life of the process. Main thread only.
    static const std::shared_ptr<ActionTarget>& class_named(const std::string& name);

    const std::string& name() const { return name_; }
    QObject* object() const { return object_; }

    // Adds or replaces an operation; an empty one removes it.
    void set_operation(const std::string& action, Operation operation);
    void set_query(const std::string& query, Query answer);

    bool responds_to(const std::string& action) const;
    // Runs the action's operation with the sender; false when there is none.
    bool perform(const std::string& action, QAction* sender) const;
    // The query's value; none when nobody answers it.
    std::optional<platform::Value> answer(const std::string& query) const;

private:
    // The object's method of that name, with its parameter count; -1 when none fits.
    int object_method(const std::string& action, int* parameter_count) const;

    std::string name_;
    QPointer<QObject> object_;
    std::map<std::string, Operation, std::less<>> operations_;
    std::map<std::string, Query, std::less<>> queries_;
};
