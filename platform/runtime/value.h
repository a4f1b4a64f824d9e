#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/runtime/machine.h"
#include "platform/runtime/symbol.h"

namespace platform {

class Value;
class Proc;
using ProcPtr = std::shared_ptr<const Proc>;
using ValueList = std::vector<Value>;

// A dynamically typed value: none, a boolean, an integer, a real, a text, a
// symbol, a callable, a machine (held without ownership) or a list.
class Value {
public:
    Value() = default;
    Value(std::nullopt_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Symbol s) : v_(s) {}
    // Any callable derived from Proc (DescribedCallable among them).
    template <class T, std::enable_if_t<std::is_base_of_v<Proc, std::remove_cv_t<T>>, int> = 0>
    Value(std::shared_ptr<T> p) : v_(ProcPtr(std::move(p))) {
        if (!std::get<ProcPtr>(v_)) v_ = std::monostate{};
    }
    Value(Machine* machine);
    Value(ValueList list) : v_(std::make_shared<const ValueList>(std::move(list))) {}
    template <class T>
    Value(const std::optional<T>& o) : Value(o ? Value(*o) : Value()) {}

    bool is_none() const { return std::holds_alternative<std::monostate>(v_); }
    bool is_bool() const { return std::holds_alternative<bool>(v_); }
    bool is_integer() const { return std::holds_alternative<std::int64_t>(v_); }
    bool is_real() const { return std::holds_alternative<double>(v_); }
    bool is_number() const { return is_integer() || is_real(); }
    bool is_text() const { return std::holds_alternative<std::string>(v_); }
    bool is_symbol() const { return std::holds_alternative<Symbol>(v_); }
    bool is_callable() const { return std::holds_alternative<ProcPtr>(v_); }
    bool is_machine() const { return std::holds_alternative<Machine*>(v_); }
    bool is_list() const { return std::holds_alternative<std::shared_ptr<const ValueList>>(v_); }

    // Accessors throw std::bad_variant_access on a value of another kind.
    bool as_bool() const { return std::get<bool>(v_); }
    std::int64_t as_integer() const { return std::get<std::int64_t>(v_); }
    double as_real() const { return std::get<double>(v_); }
    double as_number() const { return is_integer() ? static_cast<double>(as_integer()) : as_real(); }
    const std::string& as_text() const { return std::get<std::string>(v_); }
    Symbol as_symbol() const { return std::get<Symbol>(v_); }
    const ProcPtr& as_callable() const { return std::get<ProcPtr>(v_); }
    Machine* as_machine() const { return std::get<Machine*>(v_); }
    const ValueList& as_list() const { return *std::get<std::shared_ptr<const ValueList>>(v_); }

    // False and none are false; everything else is true.
    bool truthy() const { return !(is_none() || (is_bool() && !as_bool())); }

    // The text form used inside messages: a symbol's text, a number's decimal
    // form, a text as it is, none as the empty text.
    std::string to_s() const;
    // The inspect form: :symbol, "text", nil, [a, b], 2, 0.001, true.
    std::string inspect() const;

    friend bool operator==(const Value& a, const Value& b) {
        // Symbols (event names, option keys) are most often compared: a
        // symbol equals only the same symbol, one pointer comparison.
        if (const auto* symbol = std::get_if<Symbol>(&a.v_)) {
            const auto* other = std::get_if<Symbol>(&b.v_);
            return other && *symbol == *other;
        }
        return equals(a, b);
    }
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

private:
    // Equality of values of every kind: numbers by value across integer and
    // real, lists element by element.
    static bool equals(const Value& a, const Value& b);

    std::variant<std::monostate, bool, std::int64_t, double, std::string, Symbol, ProcPtr, Machine*,
                 std::shared_ptr<const ValueList>>
        v_;
};

// Decimal text of a real as the engine prints it: 2.0, 0.001, 1.0e-05.
std::string format_real(double d);
// "#<ClassName:0x7f...>" for an object identity.
std::string object_text(std::string_view class_name, const void* address);
// Lower-case hexadecimal of an address, without prefix.
std::string address_hex(const void* address);

namespace detail {

// The first parameter of a callable object's call operator.
template <class Member>
struct first_parameter;
template <class C, class R, class A, class... Rest>
struct first_parameter<R (C::*)(A, Rest...) const> {
    using type = A;
};
template <class C, class R, class A, class... Rest>
struct first_parameter<R (C::*)(A, Rest...)> {
    using type = A;
};

// Calls `fn` with `args` and answers its result as a value (none for void).
template <class Fn, class... Args>
Value call_as_value(Fn& fn, Args&... args) {
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&, Args&...>>) {
        fn(args...);
        return Value();
    } else {
        return Value(fn(args...));
    }
}

}  // namespace detail

// A callable that the engine calls with the machine as its only argument.
class Proc {
public:
    using Function = std::function<Value(Machine&)>;

    explicit Proc(Function function) : function_(std::move(function)) {}
    virtual ~Proc() = default;
    Proc(const Proc&) = delete;
    Proc& operator=(const Proc&) = delete;

    Value call(Machine& machine) const { return function_(machine); }
    Value operator()(Machine& machine) const { return call(machine); }
    virtual std::string inspect() const;

    // Adapts a block that takes the machine (as a Machine or as the engine's
    // own machine class) or nothing, and returns a value or nothing, to the
    // engine's one calling convention.
    template <class F>
    static Function adapt(F&& f) {
        using Fn = std::decay_t<F>;
        if constexpr (std::is_invocable_v<Fn&, Machine&>) {
            return [fn = Fn(std::forward<F>(f))](Machine& m) mutable -> Value { return detail::call_as_value(fn, m); };
        } else if constexpr (std::is_invocable_v<Fn&>) {
            return [fn = Fn(std::forward<F>(f))](Machine&) mutable -> Value { return detail::call_as_value(fn); };
        } else {
            using M = std::remove_cvref_t<typename detail::first_parameter<decltype(&Fn::operator())>::type>;
            static_assert(std::is_base_of_v<Machine, M>, "a callable takes the machine or nothing");
            // A machine of another class is a programming error: dynamic_cast throws std::bad_cast.
            return [fn = Fn(std::forward<F>(f))](Machine& m) mutable -> Value {
                auto& machine = dynamic_cast<M&>(m);
                return detail::call_as_value(fn, machine);
            };
        }
    }

private:
    Function function_;
};

template <class F>
ProcPtr make_proc(F&& f) {
    return std::make_shared<const Proc>(Proc::adapt(std::forward<F>(f)));
}

// An option map: symbol keys in the order in which they were first set.
class OptionMap {
public:
    using Entry = std::pair<Symbol, Value>;

    OptionMap() = default;
    OptionMap(std::initializer_list<Entry> entries);

    bool has(Symbol key) const { return find(key) != nullptr; }
    const Value* find(Symbol key) const;
    // The value under the key; none when the key is missing.
    Value get(Symbol key) const;
    // Replaces the value of an existing key in place, or appends the key.
    void set(Symbol key, Value value);
    // Removes the key and returns its value, if it was there.
    std::optional<Value> take(Symbol key);
    bool erase(Symbol key);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    // {:on=>:start, :from=>:a}
    std::string inspect() const;

    friend bool operator==(const OptionMap& a, const OptionMap& b) { return a.entries_ == b.entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace platform
