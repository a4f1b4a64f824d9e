#include "platform/text/bounded_text.h"

namespace platform {

std::size_t utf8_cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t cut = limit;
    // Step back over continuation bytes (10xxxxxx) to the start of the
    // character that the limit falls into.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

std::string bounded_text(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    const std::size_t cut = utf8_cut(text, limit);
    return std::string(text.substr(0, cut)) + "\xe2\x80\xa6 (" + std::to_string(text.size() - cut) + " more bytes)";
}

}  // namespace platform
