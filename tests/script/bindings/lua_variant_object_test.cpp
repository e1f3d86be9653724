// Script tables and functions in native hands: LUA_VARIANT_OBJECT's
// properties, capabilities, iteration and calls, and calls of script
// functions with VARIANT arguments.
#include "script/bindings/lua_variant_object.h"

#include "basic/base_atoms.h"
#include "script/bindings/scoped_variant.h"
#include "script/engine/core/lua_state.h"
#include "tests/script/bindings/lua_var_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lua_variant_object_test {

// Create hands over one reference, so a test that calls Make ends with Release on each object, and
// the reference count in the iterator test starts from 1.
class LuaVariantObject : public LuaVarFixture {
protected:
    // A new object on the value of the expression (one reference, the caller's).
    LUA_VARIANT_OBJECT* Make(const std::string& expression) {
        // Eval runs "return <expression>" in the fixture's state, so an expression can name a
        // global set by an earlier Run, as "t" does below. A text that fails to compile or run
        // gives an empty handle here, not a test failure.
        return LUA_VARIANT_OBJECT::Create(var_, Eval(expression));
    }
    static uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }
};

// A call's arguments are a slice of the array, given by start and count, and its results take the
// place of that slice; -1 asks for all of them. Of the three elements from index 1 the script sees
// two, so it returns 2, 1 and "three".
TEST_F(LuaVariantObject, CallWithVariantsPassesConvertibleArgumentsAndAppendsResults) {
    const LuaObject function = Eval("function(...) return select('#', ...), ... end");
    VARIANT_ARRAY array;
    array.PushInt(99);                    // before the call's arguments: kept
    array.PushInt(1);
    const int32_t ints[] = {5, 6};
    array.AddEmpty()->SetIntArray(ints, ints + 2);   // no script form: skipped
    array.AddEmpty()->SetString("three");
    CALL_ARGS record(&array, 1, 3, -1);
    EXPECT_EQ(var_->CallWithVariants(&function, record), 3);
    ASSERT_EQ(array.GetCount(), 4);
    EXPECT_EQ(array[0].GetInt(), 99);
    EXPECT_EQ(array[1].GetInt(), 2);
    EXPECT_EQ(array[2].GetInt(), 1);
    EXPECT_STREQ(array[3].GetText(), "three");

    // The 7 sits at index 4. The function returns 1 and 7, but with one result wanted just the
    // argument count 1 is kept, in the slot the 7 had.
    array.PushInt(7);
    CALL_ARGS one(&array, 4, 1, 1);
    EXPECT_EQ(var_->CallWithVariants(&function, one), 1);
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(array[4].GetInt(), 1);

    // With no results wanted the argument is still removed, so the array goes from 6 elements back
    // to 5.
    array.PushInt(8);
    CALL_ARGS none(&array, 5, 1, 0);
    EXPECT_EQ(var_->CallWithVariants(&function, none), 0);
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(LuaGetTop(L), 0);
}

// A failed call returns -2 and removes its slice without adding results: of 1, 2, 3 the leading 1,
// which lies outside the slice, remains. A null handle ends the same way but logs nothing.
TEST_F(LuaVariantObject, FailedCallsCutTheArgumentsAndRestoreTheState) {
    // The raising case gets element 1 of the array as its argument, hence "bad 2". In the
    // recursion the "+ 1" after f(n + 1) prevents a tail call, so each level keeps its call record
    // and the stack does overflow.
    const struct {
        const char* name;
        const char* expression;   // null: no function at all
        const char* logged;       // the end of the error line; null: none
    } cases[] = {
        {"not a function", "5", "attempt to call a number value"},
        {"raising", "function(a) error('bad ' .. a) end", "bad 2"},
        {"deep recursion", "function(a) local function f(n) return f(n + 1) + 1 end return f(a) end", "stack overflow"},
        {"null handle", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        test_support::LOG_CAPTURE log("lua");
        const LuaObject function = c.expression != nullptr ? Eval(c.expression) : LuaObject();
        VARIANT_ARRAY array;
        array.PushInt(1);
        array.PushInt(2);
        array.PushInt(3);
        // The depth is taken as an offset from the start of the records, so it stays comparable if
        // deep recursion makes that array grow and move.
        const ptrdiff_t call = L->currentCall - L->callRecords;
        CALL_ARGS record(&array, 1, 2, -1);
        EXPECT_EQ(var_->CallWithVariants(c.expression != nullptr ? &function : nullptr, record), -2) << c.name;
        EXPECT_EQ(array.GetCount(), 1) << c.name;
        EXPECT_EQ(array[0].GetInt(), 1) << c.name;
        EXPECT_EQ(LuaGetTop(L), 0) << c.name;
        EXPECT_EQ(L->currentCall - L->callRecords, call) << c.name;
        // A call that ran and raised is logged as the host logs its own calls.
        const std::vector<test_support::LOGGED> lines = log.Lines();
        // This has to be an assertion that ends the test, because lines[0] is read below.
        ASSERT_EQ(lines.size(), c.logged != nullptr ? 1u : 0u) << c.name << "\n" << log.Dump();
        if (c.logged == nullptr) continue;
        EXPECT_EQ(lines[0].level, 1) << c.name;
        EXPECT_EQ(lines[0].text.rfind("error when calling lua function : ", 0), 0u) << lines[0].text;
        EXPECT_NE(lines[0].text.find(c.logged), std::string::npos) << lines[0].text;
    }
    // The same state must still run scripts after the failures above, the stack overflow included.
    EXPECT_EQ(Run("return 1 + 1"), "2");
}

// A function can be called, and so can a table whose metatable has __call. A plain table answers 0
// for the call, but NOT_DECLARED for a field such as x, even though x is present.
TEST_F(LuaVariantObject, CapabilitiesAndPrivateMembers) {
    LUA_VARIANT_OBJECT* function = Make("function() end");
    LUA_VARIANT_OBJECT* table = Make("{1, 2, 3, x = 4}");
    LUA_VARIANT_OBJECT* callable = Make("setmetatable({}, {__call = function() return 1 end})");
    EXPECT_EQ(function->GetKind(), 6u);
    EXPECT_EQ(function->QueryCapability(ATOM_META_CALL), DYNAMIC_OBJECT::CAN_CALL);
    EXPECT_EQ(callable->QueryCapability(ATOM_META_CALL), DYNAMIC_OBJECT::CAN_CALL);
    EXPECT_EQ(table->QueryCapability(ATOM_META_CALL), 0u);
    EXPECT_EQ(table->QueryCapability(Atom("x")), DYNAMIC_OBJECT::NOT_DECLARED);
    SCOPED_VARIANT value;
    ASSERT_TRUE(table->GetProperty(ATOM_PRIVATE_CONTAINER_TAG, value));
    EXPECT_EQ(value.GetInt(), 2);
    // The length counts the elements 1 to 3; the named field x does not add to it.
    ASSERT_TRUE(table->GetProperty(ATOM_META_LEN, value));
    EXPECT_EQ(value.GetInt(), 3);
    EXPECT_FALSE(function->GetProperty(ATOM_META_LEN, value));
    // The variant carries the address of the object's own value, not a copy, so it is of use just
    // as long as the table object lives.
    ASSERT_TRUE(table->GetProperty(LUA_VARIANT_OBJECT::MEMBER_HELD_VALUE, value));
    EXPECT_EQ(value.GetPayload(), reinterpret_cast<uintptr_t>(&table->GetValue()));
    EXPECT_FALSE(table->GetProperty(0xC0001234, value));
    VARIANT_ARRAY array;
    CALL_ARGS record(&array, 0, 0, -1);
    EXPECT_EQ(table->CallMethod(Atom("x"), record), DYNAMIC_OBJECT::NO_SUCH_METHOD);
    function->Release();
    table->Release();
    callable->Release();
}

// Handlers run for keys the table lacks: x and 2 are read from the table itself, "missing" gives
// "dflt", and the new keys y and 3 are logged in that order. The write handler stores with rawset,
// since a plain assignment of the absent key would enter it again.
TEST_F(LuaVariantObject, TableFieldsReadAndWriteThroughHandlers) {
    EXPECT_EQ(Run("log = {} t = setmetatable({x = 1, [2] = 'two'}, {__index = function(_, k) return 'dflt' end, "
                  "__newindex = function(t, k, v) log[#log + 1] = k rawset(t, k, v) end})"),
              "");
    // The object holds the same table as the global t, which is why the script below sees the
    // native writes.
    LUA_VARIANT_OBJECT* table = Make("t");
    SCOPED_VARIANT value;
    ASSERT_TRUE(table->GetProperty(Atom("x"), value));
    EXPECT_EQ(value.GetInt(), 1);
    ASSERT_TRUE(table->GetProperty(ATOM_TABLE::NumberToAtom(2), value));
    EXPECT_STREQ(value.GetText(), "two");
    ASSERT_TRUE(table->GetProperty(Atom("missing"), value));
    EXPECT_STREQ(value.GetText(), "dflt");
    value.SetInt(5);
    EXPECT_TRUE(table->SetProperty(Atom("y"), value));
    EXPECT_TRUE(table->SetProperty(ATOM_TABLE::NumberToAtom(3), value));
    EXPECT_EQ(Run("return t.y, t[3], log[1], log[2]"), "5,5,y,3");
    SCOPED_VARIANT pointer;
    pointer.SetRawPointer(this);
    EXPECT_FALSE(table->SetProperty(Atom("z"), pointer));
    table->Release();
}

// Number atoms must become number keys, not their digits as text: had 7 been stored under '7',
// rawget(t, 7) would give nil.
TEST_F(LuaVariantObject, AFieldWrittenByAtomIsReadBackByTheSameKey) {
    ASSERT_EQ(Run("t = {}"), "");
    LUA_VARIANT_OBJECT* table = Make("t");
    const struct {
        uint32_t atom;
        const char* scriptKey;   // how a script names the same field
    } cases[] = {
        {Atom("speed"), "'speed'"},
        {ATOM_TABLE::NumberToAtom(0), "0"},
        {ATOM_TABLE::NumberToAtom(7), "7"},
        {ATOM_TABLE::NumberToAtom(-3), "-3"},
        {ATOM_TABLE::NumberToAtom(100000), "100000"},
    };
    // Each case writes its own number, from 41 for 'speed' to 45 for 100000, so a value left by an
    // earlier case cannot pass the check.
    int32_t written = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scriptKey);
        SCOPED_VARIANT value;
        value.SetInt(++written);
        ASSERT_TRUE(table->SetProperty(c.atom, value));
        SCOPED_VARIANT read;
        ASSERT_TRUE(table->GetProperty(c.atom, read));
        EXPECT_EQ(read.GetInt(), written);
        EXPECT_EQ(Run(std::string("return rawget(t, ") + c.scriptKey + ")"), std::to_string(written));
    }
    table->Release();
}

// Reading or writing a field of a function, or through a handler that raises, returns false to the
// native caller; the handler's error goes to the log.
TEST_F(LuaVariantObject, FunctionsAndRaisingHandlersFailWithoutRaising) {
    test_support::LOG_CAPTURE log("lua");
    LUA_VARIANT_OBJECT* function = Make("function() return 7 end");
    LUA_VARIANT_OBJECT* raising = Make("setmetatable({}, {__index = function() error('no read') end, "
                                       "__newindex = function() error('no write') end})");
    SCOPED_VARIANT value;
    // The 3 is a marker: the failed reads below must leave the variant as it was.
    value.SetInt(3);
    EXPECT_FALSE(function->GetProperty(Atom("name"), value));
    EXPECT_FALSE(function->SetProperty(Atom("name"), value));
    EXPECT_FALSE(raising->GetProperty(Atom("name"), value));
    EXPECT_FALSE(raising->SetProperty(Atom("name"), value));
    EXPECT_EQ(value.GetInt(), 3);
    EXPECT_EQ(log.Count("lua", 2, "no read"), 1) << log.Dump();
    EXPECT_EQ(log.Count("lua", 2, "no write"), 1) << log.Dump();
    EXPECT_EQ(LuaGetTop(L), 0);
    ASSERT_TRUE(function->GetProperty(ATOM_META_WHICH, value));
    EXPECT_EQ(value.GetType(), VT_RAW_POINTER);
    VARIANT_ARRAY array;
    // Start 0 and count 0 on an empty array make a call without arguments, so its result lands at
    // index 0.
    CALL_ARGS record(&array, 0, 0, -1);
    EXPECT_EQ(function->CallMethod(ATOM_META_CALL, record), 1);
    EXPECT_EQ(array[0].GetInt(), 7);
    EXPECT_EQ(function->CallMethod(Atom("other"), record), DYNAMIC_OBJECT::NO_SUCH_METHOD);
    EXPECT_EQ(function->CreateIterator(), nullptr);
    function->Release();
    raising->Release();
}

// The iterator holds its own reference to the table, so the count is 2 until it is deleted. The
// pairs are looked up one by one in the collected text because the order of a table walk is not
// fixed.
TEST_F(LuaVariantObject, IteratorWalksTheTable) {
    LUA_VARIANT_OBJECT* table = Make("{10, name = 'n', [true] = 1}");
    MEMBER_ITERATOR* iterator = table->CreateIterator();
    ASSERT_NE(iterator, nullptr);
    EXPECT_EQ(table->GetRefCount(), 2u);
    std::string seen;
    for (; iterator->HasItem(); iterator->Next()) {
        // Starting from 0 in each round keeps the previous key's atom from showing up for a key
        // without one; true is shown as "none".
        uint32_t atom = 0;
        iterator->Key(atom);
        SCOPED_VARIANT value;
        iterator->Current(value);
        CSTRING text;
        value.ToString(text);
        // Number atoms fill a range of their own and are turned back into numbers; other atoms
        // have a name in the atom table. The first element thus shows as "1=10;" and the named one
        // as "name=n;".
        const bool number = atom >= ATOM_TABLE::FIRST_NUMBER_ID && atom <= ATOM_TABLE::LAST_NUMBER_ID;
        const std::string key = number ? std::to_string(ATOM_TABLE::AtomToNumber(atom))
                                       : std::string(atom == 0 ? "none" : GetGlobalAtomTable()->GetName(atom));
        seen += key + "=" + text.GetText() + ";";
    }
    EXPECT_FALSE(iterator->Next());
    delete iterator;
    EXPECT_EQ(table->GetRefCount(), 1u);
    EXPECT_NE(seen.find("1=10;"), std::string::npos) << seen;
    EXPECT_NE(seen.find("name=n;"), std::string::npos) << seen;
    EXPECT_NE(seen.find("none=1;"), std::string::npos) << seen;
    table->Release();
}

// Once the host is gone, the object answers as if it held nothing: the read of x fails although x
// was 1, and there is neither a call capability nor an iterator.
TEST_F(LuaVariantObject, ObjectsOutlivingTheHostLetGoOfTheirValues) {
    LUA_VARIANT_OBJECT* table = Make("{x = 1}");
    // L and var_ were obtained from the host, so nothing below uses them; atoms come from the
    // global table and still work.
    host_.reset();
    SCOPED_VARIANT value;
    EXPECT_FALSE(table->GetProperty(GetGlobalAtomTable()->Intern("x", true), value));
    EXPECT_EQ(table->QueryCapability(ATOM_META_CALL), 0u);
    EXPECT_EQ(table->CreateIterator(), nullptr);
    table->Release();
}

}  // namespace lua_variant_object_test
