#pragma once

#include <map>
#include <string>

#include "platform/runtime/value.h"

// Named values for the placeholders of a localized text.
using LocalizerValues = std::map<std::string, platform::Value>;

// The localized text of `text`: its translation in the main bundle's string
// table, keyed by the English text; `text` itself when there is none.
std::string _(const std::string& text);
// The same, then formatted with `values`: each "%{name}" becomes the text of
// values[name] (empty when the name is missing) and "%%" becomes "%". A "%"
// that starts neither is kept as it is.
std::string _(const std::string& text, const LocalizerValues& values);

namespace localizer {
// The formatting step of _(text, values), on an already localized text.
std::string format(const std::string& text, const LocalizerValues& values);
}  // namespace localizer
