#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text as one printable line: control bytes (a NUL, a line end, an escape
// sequence) that reached it from outside are written as \n, \r, \t or \xHH,
// so they can neither cut nor split the line, forge another one or drive the
// terminal. Other bytes, UTF-8 included, pass unchanged.
std::string escaped_line(std::string_view text);

}  // namespace platform
