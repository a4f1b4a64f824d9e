/*
 * Resolves named actions and queries for one target. It looks first in the operation and query
 * tables filled by name, then, for actions only, for a slot or invokable of the wrapped object
 * found through Qt's meta-object system. class_named keeps one shared target per class name in a
 * process-wide map, so every caller naming a class reaches the same tables.
 */
#include "gui/status/action_target.h"

#include <QAction>
#include <QMetaMethod>
#include <QMetaObject>

ActionTarget::ActionTarget(std::string name, QObject* object) : name_(std::move(name)), object_(object) {}

const std::shared_ptr<ActionTarget>& ActionTarget::class_named(const std::string& name) {
    // The map is allocated once and never deleted, so the references handed out stay usable until
    // the process ends.
    static auto* targets = new std::map<std::string, std::shared_ptr<ActionTarget>, std::less<>>();
    auto found = targets->find(name);
    // std::map nodes do not move on insertion, so a reference returned for one name stays valid
    // after later names are added.
    if (found == targets->end()) found = targets->emplace(name, std::make_shared<ActionTarget>(name)).first;
    return found->second;
}

void ActionTarget::set_operation(const std::string& action, Operation operation) {
    if (operation) {
        operations_[action] = std::move(operation);
    } else {
        operations_.erase(action);
    }
}

void ActionTarget::set_query(const std::string& query, Query answer) {
    if (answer) {
        queries_[query] = std::move(answer);
    } else {
        queries_.erase(query);
    }
}

int ActionTarget::object_method(const std::string& action, int* parameter_count) const {
    // A target whose object was destroyed has a null QPointer here and answers no method.
    if (!object_ || action.empty()) return -1;
    const QMetaObject* meta = object_->metaObject();
    // The no-argument form is tried first: an action "lock" matches lock() before lock(QObject*).
    for (const char* signature : {"()", "(QObject*)"}) {
        const int index = meta->indexOfMethod(QByteArray::fromStdString(action + signature).constData());
        if (index < 0) continue;
        const QMetaMethod method = meta->method(index);
        // Signals and constructors with a fitting signature are skipped.
        if (method.methodType() != QMetaMethod::Slot && method.methodType() != QMetaMethod::Method) continue;
        *parameter_count = method.parameterCount();
        return index;
    }
    return -1;
}

bool ActionTarget::responds_to(const std::string& action) const {
    // A registered operation takes precedence over an object method of the same name, here and in
    // perform.
    if (operations_.contains(action)) return true;
    int parameters = 0;
    return object_method(action, &parameters) >= 0;
}

bool ActionTarget::perform(const std::string& action, QAction* sender) const {
    if (auto found = operations_.find(action); found != operations_.end()) {
        // A copy: the operation may replace itself while it runs.
        Operation operation = found->second;
        operation(sender);
        return true;
    }
    int parameters = 0;
    const int index = object_method(action, &parameters);
    if (index < 0) return false;
    const QMetaMethod method = object_->metaObject()->method(index);
    // The sender goes as QObject* to match the "(QObject*)" signature the method was found by.
    QObject* sending = sender;
    return parameters == 0 ? method.invoke(object_.data(), Qt::DirectConnection)
                           : method.invoke(object_.data(), Qt::DirectConnection, Q_ARG(QObject*, sending));
}

std::optional<platform::Value> ActionTarget::answer(const std::string& query) const {
    auto found = queries_.find(query);
    if (found == queries_.end()) return std::nullopt;
    // A registered query may still answer a none Value; callers such as the status menu treat that
    // like no answer.
    return found->second();
}
