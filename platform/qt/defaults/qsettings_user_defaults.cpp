#include "platform/qt/defaults/qsettings_user_defaults.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <stdexcept>

#include "platform/bundle/bundle.h"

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

}  // namespace

QSettingsUserDefaults::QSettingsUserDefaults() : QSettingsUserDefaults(default_file_path()) {}

QSettingsUserDefaults::QSettingsUserDefaults(const std::string& file_path)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(file_path), QSettings::NativeFormat)) {}

QSettingsUserDefaults::~QSettingsUserDefaults() = default;

std::string QSettingsUserDefaults::default_file_path() {
    auto name = Bundle::main().bundle_identifier();
    QString base = name ? QString::fromStdString(*name) : QCoreApplication::applicationName();
    if (base.isEmpty()) base = QStringLiteral("Tarnwick");
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + base +
            QStringLiteral(".conf"))
        .toStdString();
}

std::string QSettingsUserDefaults::file_path() const {
    return settings_->fileName().toStdString();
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
        throw std::runtime_error("Cannot write the user defaults to " + file_path());
    }
}

}  // namespace platform
