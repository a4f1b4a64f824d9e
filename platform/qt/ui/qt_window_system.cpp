/*
 * Loads windows from Designer interface files and answers questions about the primary screen. An
 * interface is looked up in the given resources folder or, without one, in the main bundle's
 * resources. It is then built by QUiLoader and handed to a QtWindow that owns it. Load failures
 * print a line to stderr and return null.
 */
#include "platform/qt/ui/qt_window_system.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QUiLoader>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "platform/bundle/bundle.h"
#include "platform/qt/ui/qt_window.h"

namespace platform {

QtWindowSystem::QtWindowSystem(std::string resources_directory)
    : resources_directory_(std::move(resources_directory)) {}

std::optional<std::string> QtWindowSystem::interface_file_path(const std::string& interface_name) const {
    // Without a folder, the bundle decides, and it may find nothing.
    if (!resources_directory_) return Bundle::main().resource_path(interface_name, "ui");
    return QDir(QString::fromStdString(*resources_directory_))
        .filePath(QString::fromStdString(interface_name) + QStringLiteral(".ui"))
        .toStdString();
}

std::shared_ptr<Window> QtWindowSystem::load_window(const std::string& interface_name) {
    auto found = interface_file_path(interface_name);
    // When nothing was found, the bare name plus ".ui" serves only for the error message.
    QString path = QString::fromStdString(found.value_or(interface_name + ".ui"));
    QFile file(path);
    if (!found || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Could not open interface file %s\n", path.toLocal8Bit().constData());
        return nullptr;
    }
    QUiLoader loader;
    // No parent: the widget is top-level, and the QtWindow takes ownership.
    QWidget* widget = loader.load(&file, nullptr);
    if (!widget) {
        std::fprintf(stderr, "Could not load interface file %s: %s\n", path.toLocal8Bit().constData(),
                     loader.errorString().toLocal8Bit().constData());
        return nullptr;
    }
    // Designer cannot store window flags; the file asks for a borderless
    // window through a property of its top widget.
    widget->setWindowFlag(Qt::Window);
    if (widget->property("frameless").toBool()) widget->setWindowFlag(Qt::FramelessWindowHint);
    return std::make_shared<QtWindow>(widget);
}

Size QtWindowSystem::main_screen_size() const {
    auto* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    auto geometry = screen->geometry();
    return {static_cast<double>(geometry.width()), static_cast<double>(geometry.height())};
}

double QtWindowSystem::status_bar_thickness() const {
    auto* screen = QGuiApplication::primaryScreen();
    if (!screen) return 0;
    // Example: screen top 0 and available top 27 gives 27. A panel at another edge leaves the tops
    // equal and gives 0; max keeps the result from going negative.
    return std::max(0, screen->availableGeometry().top() - screen->geometry().top());
}

// The flag is ignored. Every visible top-level window of type Window or Dialog is raised and
// activated; tool windows and other types are skipped.
void QtWindowSystem::activate_ignoring_other_apps(bool) {
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) continue;
        auto type = widget->windowType();
        if (type != Qt::Window && type != Qt::Dialog) continue;
        widget->raise();
        widget->activateWindow();
    }
}

}  // namespace platform
