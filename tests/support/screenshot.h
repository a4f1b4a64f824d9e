#pragma once

#include <QDir>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <string>

#include "platform/bundle/bundle.h"

namespace testing_support {

// Saves a picture of `widget` as <build>/screenshots/<name>.png for review:
// beside the built bundle, never in the folder the tests happen to run in.
// Answers whether the file was written.
inline bool save_screenshot(QWidget* widget, const std::string& name) {
    auto folder = std::filesystem::path(platform::Bundle::main().path()).parent_path() / "screenshots";
    QDir().mkpath(QString::fromStdString(folder.string()));
    auto file = folder / (name + ".png");
    return widget->grab().save(QString::fromStdString(file.string()));
}

}  // namespace testing_support
