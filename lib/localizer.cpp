/*
 * Looks up a text's translation in the main bundle and, in the two-argument form, then expands its
 * placeholders. format scans the text once from left to right and copies it into a buffer reserved
 * at the input's size.
 */
#include "lib/localizer.h"

#include "platform/bundle/bundle.h"

std::string _(const std::string& text) {
    return platform::Bundle::main().localized_string(text);
}

std::string _(const std::string& text, const LocalizerValues& values) {
    return localizer::format(_(text), values);
}

namespace localizer {

std::string format(const std::string& text, const LocalizerValues& values) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // A '%' in the last position has nothing after it to pair with, so it is copied as it is.
        if (c != '%' || i + 1 == text.size()) {
            out += c;
            ++i;
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // For "%{n} left" with n=3, close is the index of '}', the key is "n" and the output is "3
        // left". For "%{n" there is no '}', so the '%' is copied and the scan goes on at '{'.
        auto close = text[i + 1] == '{' ? text.find('}', i + 2) : std::string::npos;
        if (close == std::string::npos) {
            out += c;
            ++i;
            continue;
        }
        auto it = values.find(text.substr(i + 2, close - i - 2));
        if (it != values.end()) out += it->second.to_s();
        i = close + 1;
    }
    return out;
}

}  // namespace localizer
