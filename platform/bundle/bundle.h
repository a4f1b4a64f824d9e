#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/bundle/property_list.h"
#include "platform/bundle/string_table.h"
#include "platform/runtime/value.h"

namespace platform {

// An application bundle: a folder laid out as the programs are installed,
//   <name>.app/Contents/Info.plist          XML property list
//   <name>.app/Contents/MacOS/<executable>
//   <name>.app/Contents/Resources/...       resources, <language>.lproj folders
// A bundle's Info.plist and string tables are read once and kept.
class Bundle {
public:
    // Reads the bundle at `path`. A folder without Info.plist is a bundle
    // with an empty dictionary (a bare program); an unreadable Info.plist is
    // reported in one line on standard error and read as empty.
    explicit Bundle(std::string path);
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    // The running program's bundle. Found, in this order, from the path given
    // to set_main, from the environment variable TARNWICK_BUNDLE, from the
    // executable's place <bundle>/Contents/MacOS/<exe>; otherwise it is the
    // executable's own folder.
    static const Bundle& main();
    // Makes the bundle at `path` the main bundle (none: find it again as
    // above). References to the previous main bundle stay valid.
    static void set_main(std::optional<std::string> path);
    // The bundle that holds `executable` at Contents/MacOS/, if it does.
    static std::optional<std::string> bundle_path_containing(const std::string& executable);

    const std::string& path() const { return path_; }
    std::string contents_path() const { return path_ + "/Contents"; }
    std::string resources_path() const { return path_ + "/Contents/Resources"; }

    // CFBundleIdentifier; none when the Info.plist has none.
    std::optional<std::string> bundle_identifier() const;
    // The Info.plist value under `key`; none when absent.
    Value info_value(const std::string& key) const;
    const PropertyList::Dictionary& info_dictionary() const { return info_; }
    // Contents/MacOS/<CFBundleExecutable>; none without CFBundleExecutable.
    std::optional<std::string> executable_path() const;

    // The path of the resource <name>.<extension> (just <name> when the
    // extension is empty), looked up in Resources/ and then in the preferred
    // localizations' folders; none when there is no such file or folder.
    std::optional<std::string> resource_path(const std::string& name, const std::string& extension) const;
    // The bundle's localizations (<language>.lproj folders) in the order of
    // the user's languages, the development region (CFBundleDevelopmentRegion)
    // last.
    std::vector<std::string> preferred_localizations() const;

    // The translation of `key` in the string table `table` of the first
    // preferred localization that has one; `key` itself when there is no
    // table or no entry.
    std::string localized_string(const std::string& key, const std::string& table = "Localizable") const;

private:
    const StringTable* string_table(const std::string& table) const;

    std::string path_;
    PropertyList::Dictionary info_;
    mutable std::mutex mutex_;
    mutable std::optional<std::vector<std::string>> localizations_;
    mutable std::map<std::string, std::optional<StringTable>> tables_;
};

}  // namespace platform
