#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Error texts that other programs send us (a D-Bus service's error message,
// the keyring's) are cut to this many bytes before they reach a log line or a
// dialog. Their own words are one sentence; past that comes a traceback or
// other noise that would bury the line.
inline constexpr std::size_t kServiceTextLimit = 300;

// `text` when it has at most `limit` bytes; else its start, cut where a
// character begins so that no UTF-8 sequence is split, followed by
// "… (N more bytes)". The result never has more than `limit` bytes of the
// text itself.
std::string bounded_text(std::string_view text, std::size_t limit);

// The start of `text` that fits in `limit` bytes without splitting a UTF-8
// sequence.
std::size_t utf8_cut(std::string_view text, std::size_t limit);

}  // namespace platform
