#pragma once

#include <map>
#include <string>

#include "platform/runtime/value.h"

namespace platform {

// Reads XML property lists (the format of a bundle's Info.plist).
class PropertyList {
public:
    using Dictionary = std::map<std::string, Value>;

    // The top-level dictionary of the property list in `xml`. Strings become
    // texts, <integer> integers, <real> reals, <true/>/<false/> booleans,
    // <array> lists; <date> and <data> are kept as their text. A nested
    // <dict> has no Value form and reads as none. Throws std::runtime_error
    // when the document is not a property list with a dictionary at its top.
    static Dictionary parse_dictionary(const std::string& xml);
    // The same for a file; throws std::runtime_error when it cannot be read.
    static Dictionary read_dictionary(const std::string& path);
};

}  // namespace platform
