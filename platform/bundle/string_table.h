#pragma once

#include <map>
#include <optional>
#include <string>

namespace platform {

// A bundle's table of localized texts: a JSON object in a file named
// <table>.json inside a <language>.lproj folder of the bundle's resources,
// each member mapping an English text (the key) to its translation.
class StringTable {
public:
    StringTable() = default;
    explicit StringTable(std::map<std::string, std::string> entries) : entries_(std::move(entries)) {}

    // Reads the table in `path`. Throws std::runtime_error when the file
    // cannot be read or is not a JSON object of texts.
    static StringTable read(const std::string& path);
    static StringTable parse(const std::string& json);

    // The translation of `key`; none when the table has no entry for it. An
    // empty translation counts as no entry, so an untranslated line shows
    // the English text rather than nothing.
    std::optional<std::string> find(const std::string& key) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::map<std::string, std::string> entries_;
};

}  // namespace platform
