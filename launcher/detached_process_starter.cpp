/*
 * Converts the arguments to Qt strings and starts the program detached through QProcess, returning
 * whether the start succeeded; nothing waits for the process.
 */
#include "launcher/detached_process_starter.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace launcher {

bool DetachedProcessStarter::operator()(const std::string& program, const std::vector<std::string>& arguments) const {
    QStringList list;
    for (const auto& argument : arguments) list << QString::fromStdString(argument);
    return QProcess::startDetached(QString::fromStdString(program), list);
}

}  // namespace launcher
