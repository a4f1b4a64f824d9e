#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// An interned identifier. Two symbols with the same text share one entry, so
// comparison is a pointer comparison. A symbol always has a text; "no symbol"
// is an empty std::optional<Symbol>.
class Symbol {
public:
    static Symbol intern(std::string_view text);
    explicit Symbol(std::string_view text) : Symbol(intern(text)) {}

    const std::string& text() const { return *text_; }
    // ":text", as the engine shows a symbol inside messages about values.
    std::string inspect() const { return ":" + *text_; }

    friend bool operator==(Symbol a, Symbol b) { return a.text_ == b.text_; }
    friend bool operator!=(Symbol a, Symbol b) { return a.text_ != b.text_; }
    // An arbitrary but stable order inside one process, for ordered containers.
    friend bool operator<(Symbol a, Symbol b) { return std::less<const std::string*>()(a.text_, b.text_); }

    std::size_t hash() const { return std::hash<const std::string*>()(text_); }

private:
    explicit Symbol(const std::string* text) : text_(text) {}
    const std::string* text_;
};

namespace literals {
// "unlocked"_sym reads like the symbol literal it stands for.
inline Symbol operator""_sym(const char* text, std::size_t length) {
    return Symbol::intern(std::string_view(text, length));
}
}  // namespace literals

}  // namespace platform

template <>
struct std::hash<platform::Symbol> {
    std::size_t operator()(platform::Symbol s) const noexcept { return s.hash(); }
};
