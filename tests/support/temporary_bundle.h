#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/bundle/bundle.h"

namespace testing_support {

// A bundle folder of a test's own (<tmp>/Test.app/Contents/{MacOS,Resources}),
// for cases the built application bundle does not hold: other Info.plist
// contents, translated string tables. Removed with the object.
class TemporaryBundle {
public:
    TemporaryBundle() {
        if (!dir_.isValid()) throw std::runtime_error("cannot make a temporary folder");
        QDir(dir_.path()).mkpath(QStringLiteral("Test.app/Contents/MacOS"));
        QDir(dir_.path()).mkpath(QStringLiteral("Test.app/Contents/Resources"));
    }

    std::string path() const { return dir_.path().toStdString() + "/Test.app"; }

    // Writes `content` to <bundle>/Contents/<relative>, making its folders.
    void write(const std::string& relative, const std::string& content) const {
        QString file = QString::fromStdString(path() + "/Contents/" + relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write test file");
        out.write(QByteArray::fromStdString(content));
    }

private:
    QTemporaryDir dir_;
};

// Makes a bundle the main bundle for a scope, then puts the previous one back.
class ScopedMainBundle {
public:
    explicit ScopedMainBundle(const std::string& path) : previous_(platform::Bundle::main().path()) {
        platform::Bundle::set_main(path);
    }
    ~ScopedMainBundle() { platform::Bundle::set_main(previous_); }
    ScopedMainBundle(const ScopedMainBundle&) = delete;
    ScopedMainBundle& operator=(const ScopedMainBundle&) = delete;

private:
    std::string previous_;
};

}  // namespace testing_support
