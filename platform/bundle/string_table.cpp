/*
 * Builds a StringTable from a JSON object whose members are all texts. parse checks the JSON and
 * copies the members into a map, read adds file loading and prefixes any error with the path, and
 * find looks keys up in that map.
 */
#include "platform/bundle/string_table.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace platform {

StringTable StringTable::read(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Cannot read string table " + path + ": " + file.errorString().toStdString());
    }
    try {
        return parse(file.readAll().toStdString());
    } catch (const std::runtime_error& e) {
        // The prefix tells which table failed, e.g. "String table <path>: the top level is not an
        // object".
        throw std::runtime_error("String table " + path + ": " + e.what());
    }
}

StringTable StringTable::parse(const std::string& json) {
    QJsonParseError error{};
    auto document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    if (error.error != QJsonParseError::NoError) {
        // The offset is the position in the input where parsing failed.
        throw std::runtime_error("not valid JSON at offset " + std::to_string(error.offset) + ": " +
                                 error.errorString().toStdString());
    }
    if (!document.isObject()) throw std::runtime_error("the top level is not an object");
    std::map<std::string, std::string> entries;
    auto object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A single member that is not a text, such as a number, rejects the whole table rather
        // than being skipped.
        if (!it.value().isString()) {
            throw std::runtime_error("the entry \"" + it.key().toStdString() + "\" is not a text");
        }
        entries[it.key().toStdString()] = it.value().toString().toStdString();
    }
    return StringTable(std::move(entries));
}

std::optional<std::string> StringTable::find(const std::string& key) const {
    auto it = entries_.find(key);
    // Entries like this are still counted by size().
    if (it == entries_.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

}  // namespace platform
