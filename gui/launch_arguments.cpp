/*
 * Holds an optional override of the process arguments and answers whether "autolaunch" is among
 * them. Until the override is set, Qt's arguments are used instead.
 */
#include "gui/launch_arguments.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>

namespace {

std::optional<std::vector<std::string>>& held() {
    // The static is made on first use; an empty optional means no override has been set.
    static std::optional<std::vector<std::string>> arguments;
    return arguments;
}

}  // namespace

bool LaunchArguments::autolaunched(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), AUTOLAUNCH_ARGUMENT) != arguments.end();
}

bool LaunchArguments::autolaunched() {
    return autolaunched(arguments());
}

std::vector<std::string> LaunchArguments::arguments() {
    if (held()) return *held();
    std::vector<std::string> from_qt;
    // Without a QCoreApplication there are no Qt arguments to read, so the list stays empty and
    // autolaunched() is false.
    if (QCoreApplication::instance())
        for (const QString& argument : QCoreApplication::arguments()) from_qt.push_back(argument.toStdString());
    return from_qt;
}

void LaunchArguments::set_arguments(std::optional<std::vector<std::string>> arguments) {
    held() = std::move(arguments);
}
