#include "platform/qt/defaults/qsettings_user_defaults.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

#include "platform/bundle/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/system/system_log.h"

namespace platform {
namespace {

QVariant to_variant(const Value& value) {
    if (value.is_bool()) return QVariant(value.as_bool());
    if (value.is_integer()) return QVariant(static_cast<qlonglong>(value.as_integer()));
    if (value.is_real()) return QVariant(value.as_real());
    // Texts as byte arrays: tagged in the file, so they never read back as
    // booleans or numbers.
    return QVariant(QByteArray::fromStdString(value.as_text()));
}

bool has_digit(const QString& text) {
    for (QChar c : text)
        if (c.isDigit()) return true;
    return false;
}

// A plain entry: what this class wrote for a boolean or a number, or a text
// someone wrote into the file by hand.
Value from_plain_text(const QString& text) {
    if (text == QLatin1String("true")) return Value(true);
    if (text == QLatin1String("false")) return Value(false);
    bool ok = false;
    auto integer = text.toLongLong(&ok);
    if (ok) return Value(static_cast<std::int64_t>(integer));
    auto real = text.toDouble(&ok);
    if (ok && has_digit(text)) return Value(real);
    return Value(text.toStdString());
}

Value from_variant(const QVariant& variant) {
    switch (variant.typeId()) {
        case QMetaType::UnknownType:
            return Value();
        case QMetaType::Bool:
            return Value(variant.toBool());
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return Value(static_cast<std::int64_t>(variant.toLongLong()));
        case QMetaType::Double:
        case QMetaType::Float:
            return Value(variant.toDouble());
        case QMetaType::QByteArray:
            return Value(variant.toByteArray().toStdString());
        case QMetaType::QString:
            return from_plain_text(variant.toString());
        case QMetaType::QStringList:
            // A hand-written entry with commas reads as a list.
            return Value(variant.toStringList().join(QStringLiteral(", ")).toStdString());
        default:
            return Value(variant.toString().toStdString());
    }
}

// Why the entry at `path` can serve as no database before QSettings reads it
// (reading a pipe or a device would never end); none when it can, or when
// there is nothing there yet.
std::optional<QString> unusable_entry(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat entry {};
    if (::lstat(name.constData(), &entry) != 0) return std::nullopt;
    struct stat target {};
    if (::stat(name.constData(), &target) != 0) {
        // A link to nothing holds nothing to read: left to QSettings, as before.
        return std::nullopt;
    }
    if (S_ISREG(target.st_mode)) return std::nullopt;
    if (S_ISDIR(target.st_mode)) return QStringLiteral("it is a folder");
    return QStringLiteral("it is not a regular file");
}

QString status_text(QSettings::Status status) {
    switch (status) {
        case QSettings::NoError:
            return QStringLiteral("no error");
        case QSettings::AccessError:
            return QStringLiteral("it cannot be read");
        case QSettings::FormatError:
            return QStringLiteral("it is not a settings file");
    }
    return QStringLiteral("it cannot be used");
}

void log_line(const std::string& line) {
    try {
        SystemLog::shared().write(line);
    } catch (const std::exception&) {
        // Nowhere to tell; the database goes on all the same.
    }
}

}  // namespace

QSettingsUserDefaults::QSettingsUserDefaults() : QSettingsUserDefaults(default_file_path()) {}

QSettingsUserDefaults::QSettingsUserDefaults(const std::string& file_path) : path_(QString::fromStdString(file_path)) {
    bool usable = true;
    if (auto why = unusable_entry(path_)) usable = set_aside(*why);
    if (usable) {
        settings_ = std::make_unique<QSettings>(path_, QSettings::NativeFormat);
        // Only a file that is there can be at fault; a missing one is made on
        // the first write.
        if (settings_->status() != QSettings::NoError && QFileInfo::exists(path_)) {
            const QString why = status_text(settings_->status());
            settings_.reset();
            usable = set_aside(why);
            if (usable) settings_ = std::make_unique<QSettings>(path_, QSettings::NativeFormat);
        }
    }
    // A database with no file: it reads nothing and refuses every write.
    if (!usable) settings_ = std::make_unique<QSettings>(QString(), QSettings::NativeFormat);
}

QSettingsUserDefaults::~QSettingsUserDefaults() = default;

std::string QSettingsUserDefaults::aside_path(const std::string& file_path, double now) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now * 1000));
    return file_path + ".unreadable-" + time.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
}

bool QSettingsUserDefaults::set_aside(const QString& why) {
    const std::string base = aside_path(path_.toStdString(), Clock::shared().now());
    std::string aside = base;
    // Two broken files within one second keep both.
    struct stat taken {};
    for (int n = 2; ::lstat(aside.c_str(), &taken) == 0; ++n) aside = base + "-" + std::to_string(n);
    const std::string path = path_.toStdString();
    // rename(2) moves a link itself, never what it points to.
    if (::rename(QFile::encodeName(path_).constData(), aside.c_str()) != 0) {
        const int error = errno;
        log_line("The settings file " + path + " cannot be used (" + why.toStdString() + ") nor moved aside (" +
                 std::strerror(error) + "); Tarnwick starts with its default settings and cannot save them");
        return false;
    }
    log_line("The settings file " + path + " cannot be used (" + why.toStdString() + "); it was kept as " + aside +
             " and Tarnwick starts with its default settings");
    return true;
}

std::string QSettingsUserDefaults::default_file_path() {
    auto name = Bundle::main().bundle_identifier();
    QString base = name ? QString::fromStdString(*name) : QCoreApplication::applicationName();
    if (base.isEmpty()) base = QStringLiteral("Tarnwick");
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + base +
            QStringLiteral(".conf"))
        .toStdString();
}

std::string QSettingsUserDefaults::file_path() const {
    return path_.toStdString();
}

Value QSettingsUserDefaults::read(const std::string& key) const {
    return from_variant(settings_->value(QString::fromStdString(key)));
}

void QSettingsUserDefaults::write(const std::string& key, const Value& value) {
    check_storable(key, value);
    auto qkey = QString::fromStdString(key);
    if (value.is_none()) {
        settings_->remove(qkey);
    } else {
        settings_->setValue(qkey, to_variant(value));
    }
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        throw std::runtime_error("Cannot write the user defaults to " + file_path() + ": " +
                                 (settings_->fileName().isEmpty()
                                      ? std::string("the file cannot be used and could not be moved aside")
                                      : std::string("the file or its folder cannot be written")));
    }
}

}  // namespace platform
