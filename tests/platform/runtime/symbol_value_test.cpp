/*
 * Tests the runtime's symbol and value types. Symbols are interned, so two symbols with the same
 * text share one stored string. Value holds nil, symbols, text, integers, reals, booleans, lists,
 * procs and machines. Each value has a Ruby-style inspect form and a to_s form, with its own rules
 * for truthiness and equality. Procs adapt a lambda to the machine class its parameter asks for.
 * OptionMap keeps keys in first-insertion order.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "platform/runtime/symbol.h"
#include "platform/runtime/value.h"

using namespace platform;
using namespace platform::literals;

TEST(Symbol, InternedSymbolsCompareByIdentity) {
    Symbol a = "unlocked"_sym;
    Symbol b = Symbol::intern(std::string("unl") + "ocked");
    EXPECT_EQ(a, b);
    // Equal addresses show that both symbols share one stored string.
    EXPECT_EQ(&a.text(), &b.text());
    EXPECT_NE(a, "locked"_sym);
    EXPECT_EQ(a.text(), "unlocked");
    EXPECT_EQ(a.inspect(), ":unlocked");
}

// One row of the table: a value with its expected inspect() and to_s() results.
struct InspectCase {
    const char* label;
    Value value;
    const char* inspect;
    const char* text;
};

// Gives gtest the label to print instead of a byte dump of the struct.
void PrintTo(const InspectCase& c, std::ostream* os) {
    *os << c.label;
}

class ValueForms : public ::testing::TestWithParam<InspectCase> {};

TEST_P(ValueForms, InspectAndTextForms) {
    const auto& c = GetParam();
    EXPECT_EQ(c.value.inspect(), c.inspect);
    EXPECT_EQ(c.value.to_s(), c.text);
}

// Reals keep ".0" when whole and switch to exponent form at the extremes: 0.00001 gives "1.0e-05"
// and 1e20 gives "1.0e+20". Text escapes quotes and backslashes only in inspect. For lists, to_s
// is the same as inspect.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueForms,
    ::testing::Values(
        InspectCase{"none", Value(), "nil", ""}, InspectCase{"symbol", Value("on"_sym), ":on", "on"},
        InspectCase{"text", Value("com.apple.screenIsLocked"), "\"com.apple.screenIsLocked\"",
                    "com.apple.screenIsLocked"},
        InspectCase{"quoted text", Value("a \"b\" \\c"), "\"a \\\"b\\\" \\\\c\"", "a \"b\" \\c"},
        InspectCase{"integer", Value(2), "2", "2"}, InspectCase{"negative integer", Value(-100), "-100", "-100"},
        InspectCase{"small real", Value(0.001), "0.001", "0.001"}, InspectCase{"whole real", Value(2.0), "2.0", "2.0"},
        InspectCase{"real", Value(0.5), "0.5", "0.5"}, InspectCase{"tiny real", Value(0.00001), "1.0e-05", "1.0e-05"},
        InspectCase{"large real", Value(1e20), "1.0e+20", "1.0e+20"}, InspectCase{"true", Value(true), "true", "true"},
        InspectCase{"false", Value(false), "false", "false"},
        InspectCase{"list of texts", Value(ValueList{Value("-> a"), Value("-> b")}), "[\"-> a\", \"-> b\"]",
                    "[\"-> a\", \"-> b\"]"},
        InspectCase{"list of symbols", Value(ValueList{"on"_sym, "after"_sym, "on_notification"_sym}),
                    "[:on, :after, :on_notification]", "[:on, :after, :on_notification]"}),
    [](const auto& info) {
        // gtest test names allow only letters, digits and underscores, so "quoted text" becomes
        // "quoted_text". The unsigned char cast keeps isalnum defined for bytes above 127.
        std::string name = info.param.label;
        for (auto& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(Value, TruthinessFollowsFalseAndNone) {
    EXPECT_FALSE(Value().truthy());
    EXPECT_FALSE(Value(false).truthy());
    EXPECT_TRUE(Value(true).truthy());
    // Only nil and false are falsy: zero and the empty string count as true.
    EXPECT_TRUE(Value(0).truthy());
    EXPECT_TRUE(Value("").truthy());
    EXPECT_TRUE(Value("x"_sym).truthy());
}

TEST(Value, EqualityAcrossKinds) {
    // An integer equals a real of the same value. A symbol never equals text with the same
    // spelling, in either order, and nil is not false.
    EXPECT_EQ(Value(2), Value(2.0));
    EXPECT_EQ(Value("a"_sym), Value("a"_sym));
    EXPECT_NE(Value("a"_sym), Value("a"));
    EXPECT_NE(Value("a"), Value("a"_sym));
    EXPECT_NE(Value("a"_sym), Value("b"_sym));
    EXPECT_NE(Value("a"_sym), Value());
    EXPECT_NE(Value(), Value(false));
    EXPECT_EQ(Value(ValueList{1, 2}), Value(ValueList{1, 2}));
}

TEST(Value, HoldsCallables) {
    auto action = make_proc([] {});
    Value v(action);
    ASSERT_TRUE(v.is_callable());
    EXPECT_EQ(v.as_callable(), action);
    EXPECT_EQ(v.inspect().rfind("#<Proc:0x", 0), 0u);
    // A null proc pointer becomes nil, not a callable.
    EXPECT_TRUE(Value(ProcPtr()).is_none());
}

// A machine of this layer's own, showing itself by its own class name.
class NamedMachine : public platform::Machine {
public:
    // object_text gives "#<ClassName:0x...>", as the check with 0x10 below shows.
    std::string reference_text() const override { return object_text("NamedMachine", this); }
    int calls = 0;
};

TEST(Value, HoldsAMachineWithoutOwningItAndShowsItsReferenceText) {
    NamedMachine machine;
    // The machine lives on the stack: the value only points to it.
    Value v(static_cast<platform::Machine*>(&machine));
    ASSERT_TRUE(v.is_machine());
    EXPECT_EQ(v.as_machine(), &machine);
    EXPECT_EQ(v.inspect(), object_text("NamedMachine", &machine));
    EXPECT_TRUE(Value(static_cast<platform::Machine*>(nullptr)).is_none());
    EXPECT_EQ(object_text("StateMachine::State", reinterpret_cast<void*>(0x10)), "#<StateMachine::State:0x10>");
}

TEST(Proc, CallsABlockWithTheMachineAsTheClassItAsksFor) {
    NamedMachine machine;
    auto as_machine = make_proc([](platform::Machine& m) { return m.reference_text(); });
    auto as_own_class = make_proc([](NamedMachine& m) { return ++m.calls; });
    auto without_machine = make_proc([] { return "none"; });
    EXPECT_EQ(as_machine->call(machine), Value(object_text("NamedMachine", &machine)));
    // The count goes 1 then 2, so the proc is handed the same machine object each time, not a
    // copy.
    EXPECT_EQ(as_own_class->call(machine), Value(1));
    EXPECT_EQ(as_own_class->call(machine), Value(2));
    EXPECT_EQ(without_machine->call(machine), Value("none"));
}

TEST(Proc, AMachineOfAnotherClassIsRefused) {
    class OtherMachine : public platform::Machine {
        std::string reference_text() const override { return "other"; }
    } other;
    auto as_named = make_proc([](NamedMachine& m) { return m.calls; });
    // A proc that asks for NamedMachine throws std::bad_cast when given any other machine class.
    EXPECT_THROW(as_named->call(other), std::bad_cast);
}

TEST(OptionMap, KeepsFirstInsertionOrderAndReplacesInPlace) {
    OptionMap m{{"on"_sym, "start"_sym}, {"if"_sym, Value(true)}};
    m.set("from"_sym, "a"_sym);
    m.set("on"_sym, "go"_sym);
    // Setting "on" again replaces its value but keeps its first position.
    EXPECT_EQ(m.inspect(), "{:on=>:go, :if=>true, :from=>:a}");
    EXPECT_TRUE(m.has("if"_sym));
    EXPECT_TRUE(m.get("missing"_sym).is_none());
    auto taken = m.take("if"_sym);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(*taken, Value(true));
    // take removes the key, so a second take finds nothing.
    EXPECT_FALSE(m.take("if"_sym).has_value());
    EXPECT_EQ(m.inspect(), "{:on=>:go, :from=>:a}");
    EXPECT_EQ(OptionMap().inspect(), "{}");
}

TEST(OptionMap, NoneValuesArePresentKeys) {
    OptionMap m{{"after"_sym, Value()}};
    // A key whose value is nil still counts as present, and it shows as nil.
    EXPECT_TRUE(m.has("after"_sym));
    EXPECT_EQ(m.inspect(), "{:after=>nil}");
}
