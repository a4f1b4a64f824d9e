#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>
#include <memory>
#include <string>

#include "launcher/app_delegate.h"
#include "launcher/detached_process_starter.h"
#include "launcher/session_bus_running_check.h"
#include "platform/backends/install_backends.h"
#include "platform/bundle/bundle.h"

int main(int argc, char** argv) {
    // A core application: the launcher shows nothing, so it needs no display.
    QCoreApplication application(argc, argv);
    // The launcher only writes to the system log, but takes it from the one place that chooses backends.
    const auto backends = platform::install_backends(platform::BackendKind::linux);

    const std::string executable = QCoreApplication::applicationFilePath().toStdString();
    const std::string bundle_path = platform::Bundle::bundle_path_containing(executable)
                                        .value_or(QCoreApplication::applicationDirPath().toStdString());

    launcher::AppDelegate delegate(bundle_path, launcher::SessionBusRunningCheck(QDBusConnection::sessionBus()),
                                   launcher::DetachedProcessStarter());
    QTimer::singleShot(0, &application, [&delegate] { delegate.applicationDidFinishLaunching(); });
    application.exec();
    return 0;
}
