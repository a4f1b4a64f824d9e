/*
 * Implements Value's text forms and equality, the real-number layout the engine prints, and
 * OptionMap, a symbol-keyed map kept as a vector in first-set order. inspect recurses through
 * lists; to_s falls back to inspect for every kind except none, text and symbol. OptionMap lookups
 * are linear scans.
 */
#include "platform/runtime/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace platform {

Value::Value(Machine* machine) {
    // A null machine leaves the value as none rather than holding a null pointer.
    if (machine) v_ = machine;
}

std::string address_hex(const void* address) {
    char buffer[32];
    // Casting through uintptr_t to unsigned long long makes the argument match %llx.
    std::snprintf(buffer, sizeof buffer, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    return buffer;
}

std::string object_text(std::string_view class_name, const void* address) {
    std::string text = "#<";
    text.append(class_name);
    text += ":0x";
    text += address_hex(address);
    text += ">";
    return text;
}

std::string format_real(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    // Shortest round-trip digits, then laid out the way the engine's texts
    // show reals: always with a fraction, exponent form outside 1e-4 .. 1e16.
    char digits[64];
    // Scientific form without a precision gives the shortest digits that read back to the same
    // double, e.g. 0.001 becomes "1e-03".
    auto result = std::to_chars(digits, digits + sizeof digits, d, std::chars_format::scientific);
    std::string sci(digits, result.ptr);
    auto e_pos = sci.find('e');
    std::string mantissa = sci.substr(0, e_pos);
    int exponent = std::stoi(sci.substr(e_pos + 1));
    bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string figures;
    // Collects the mantissa's digits without the point and drops trailing zeros while keeping at
    // least one, e.g. "1.5e+00" gives "15" and "0e+00" gives "0".
    for (char c : mantissa)
        if (c != '.') figures += c;
    while (figures.size() > 1 && figures.back() == '0') figures.pop_back();

    std::string out = negative ? "-" : "";
    // One figure, a point, the rest (or 0), then a signed exponent of at least two digits: 0.00001
    // gives figures 1, exponent -5, hence 1.0e-05.
    if (exponent < -4 || exponent >= 16) {
        out += figures.substr(0, 1);
        out += ".";
        out += figures.size() > 1 ? figures.substr(1) : "0";
        char exp_text[16];
        std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp_text;
        return out;
    }
    // Leading zeros after the point: 0.001 has exponent -3, so two zeros go before figures 1,
    // giving 0.001.
    if (exponent < 0) {
        out += "0.";
        out += std::string(static_cast<std::size_t>(-exponent - 1), '0');
        out += figures;
        return out;
    }
    // Exponent plus one digits go before the point. 2.0 has figures 2 and one integer digit,
    // giving 2.0. 1200.0 has figures 12 padded to four digits, giving 1200.0. 12.5 (figures 125,
    // exponent 1) splits into 12.5.
    auto integer_digits = static_cast<std::size_t>(exponent) + 1;
    if (figures.size() <= integer_digits) {
        out += figures + std::string(integer_digits - figures.size(), '0') + ".0";
    } else {
        out += figures.substr(0, integer_digits) + "." + figures.substr(integer_digits);
    }
    return out;
}

std::string Value::to_s() const {
    // None shows as the empty text here, unlike inspect's nil.
    if (is_none()) return "";
    if (is_text()) return as_text();
    if (is_symbol()) return as_symbol().text();
    if (is_list()) return inspect();
    return inspect();
}

std::string Value::inspect() const {
    if (is_none()) return "nil";
    if (is_bool()) return as_bool() ? "true" : "false";
    if (is_integer()) return std::to_string(as_integer());
    if (is_real()) return format_real(as_real());
    if (is_symbol()) return as_symbol().inspect();
    if (is_callable()) return as_callable()->inspect();
    if (is_machine()) return as_machine()->reference_text();
    if (is_list()) {
        std::string out = "[";
        bool first = true;
        for (const auto& v : as_list()) {
            if (!first) out += ", ";
            first = false;
            out += v.inspect();
        }
        return out + "]";
    }
    // A text: double quotes, with quotes, backslashes and control characters escaped.
    std::string out = "\"";
    for (char c : as_text()) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            // Any other byte is copied unchanged.
            default:
                out += c;
        }
    }
    return out + "\"";
}

bool Value::equals(const Value& a, const Value& b) {
    // An integer and a real compare as doubles, so 2 equals 2.0, while two integers compare
    // exactly, so no precision is lost above 2^53.
    if (a.is_number() && b.is_number()) {
        if (a.is_integer() && b.is_integer()) return a.as_integer() == b.as_integer();
        return a.as_number() == b.as_number();
    }
    // Vector equality calls operator== on each element pair in turn.
    if (a.is_list() && b.is_list()) return a.as_list() == b.as_list();
    // Otherwise the two must be of the same kind: texts by content, booleans by value, callables
    // and machines by pointer identity, and none equals none.
    return a.v_ == b.v_;
}

std::string Proc::inspect() const {
    return object_text("Proc", this);
}

OptionMap::OptionMap(std::initializer_list<Entry> entries) {
    // Built through set, so a key repeated in the list keeps its first position and its last
    // value.
    for (const auto& [key, value] : entries) set(key, value);
}

const Value* OptionMap::find(Symbol key) const {
    for (const auto& entry : entries_)
        if (entry.first == key) return &entry.second;
    return nullptr;
}

Value OptionMap::get(Symbol key) const {
    const Value* v = find(key);
    return v ? *v : Value();
}

void OptionMap::set(Symbol key, Value value) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    // A new key goes to the end, which keeps the first-set order.
    entries_.emplace_back(key, std::move(value));
}

std::optional<Value> OptionMap::take(Symbol key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            Value v = std::move(it->second);
            // Erasing shifts the later entries down, so the remaining order is kept.
            entries_.erase(it);
            return v;
        }
    }
    return std::nullopt;
}

bool OptionMap::erase(Symbol key) {
    return take(key).has_value();
}

std::string OptionMap::inspect() const {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : entries_) {
        if (!first) out += ", ";
        first = false;
        out += key.inspect() + "=>" + value.inspect();
    }
    return out + "}";
}

}  // namespace platform
