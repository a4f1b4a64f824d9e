#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

// Decodes bytes as strict UTF-8: the text, or none when the bytes are not
// well-formed (stray continuation bytes, truncated or overlong sequences,
// surrogates, code points above U+10FFFF). Empty bytes give the empty text.
std::optional<std::string> decode_utf8(std::span<const std::uint8_t> bytes);

}  // namespace platform
