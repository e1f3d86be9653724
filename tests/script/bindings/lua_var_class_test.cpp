// The var class: conversions between script values and VARIANT, lists,
// iteration, object wrappers and failure values, as native code and
// scripts see them.
#include "script/bindings/lua_var_class.h"

#include "basic/base_atoms.h"
#include "basic/value_object.h"
#include "basic/variant_list.h"
#include "script/bindings/scoped_variant.h"
#include "tests/script/bindings/lua_var_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace lua_var_class_test {

// Script expressions go in through Convert and VARIANTs come back out through Back, so a test can
// check either direction with a one-line script. Both work on the state and the var_ object that
// the base fixture provides.
class LuaVarClass : public LuaVarFixture {
protected:
    void SetUp() override {
        // The base has to run first, because the next lines already push onto L.
        LuaVarFixture::SetUp();
        // A value without VARIANT form for the scripts.
        LuaPushLightUserdata(L, this);
        // Setting the field pops the pushed value, so each test starts with the stack as it was.
        // Scripts then use "bad" wherever a conversion has to fail.
        LuaSetField(L, LUA_GLOBALS_INDEX, "bad");
    }
    // The VARIANT of the script expression.
    bool Convert(const std::string& expression, VARIANT& out, bool unwrap = false) {
        // The LuaObject keeps the result alive while it is converted. With unwrap set, a wrapped
        // variable gives the value it holds instead of the object; VariablesGiveTheirValues tests
        // both settings.
        const LuaObject value = Eval(expression);
        return var_->ToVariant(value, &out, unwrap);
    }
    // The text of a VARIANT converted back (through a global "v").
    std::string Back(const VARIANT& value, const char* script, bool propertyMode = false) {
        LuaObject converted;
        // A refused conversion comes back as ordinary text, so the caller's string comparison
        // reports it and "v" keeps its earlier value.
        if (!var_->FromVariant(value, converted, propertyMode)) return "failed";
        SetGlobal("v", converted);
        return Run(script);
    }
};

TEST_F(LuaVarClass, ScriptValuesBecomeVariants) {
    struct CASE {
        const char* expression;
        uint8_t type;
        int64_t value;   // the integer, or the 64-bit integer
    };
    // Packed values worked out: the date is 132644864 + 1280 + 17 = 132646161, and the time is
    // 3600000 + 120000 + 3000 + 4 = 3723004 milliseconds. A coordinate has lon in the upper 32
    // bits and lat in the lower, so (1, 2) gives 4294967298, and a negative lat must not spill
    // into lon. 4294967297 is 2^32 + 1, which a cut to 32 bits would turn into 1.
    const CASE cases[] = {
        {"nil", VT_NIL, 0},
        {"true", VT_INT, 1},
        {"false", VT_INT, 0},
        {"0", VT_INT, 0},
        {"-7", VT_INT, -7},
        {"QWORD('4294967297')", VT_INT64, 4294967297},
        {"TIMESPAN(-5)", VT_INT64, -5},
        {"DATETYPE({year = 2024, month = 5, day = 17})", VT_INT, 2024 * 65536 + 5 * 256 + 17},
        {"TIMETYPE({hour = 1, min = 2, sec = 3, millisec = 4})", VT_INT, 3723004},
        {"DATETIMETYPE(QWORD(86400))", VT_INT64, 86400},
        {"GCOOR({lon = 1, lat = 2})", VT_INT64, (int64_t{1} << 32) | 2},
        {"GCOOR({lon = -1, lat = -2})", VT_INT64, static_cast<int64_t>(0xFFFFFFFFFFFFFFFEull)},
    };
    for (const CASE& c : cases) {
        SCOPED_VARIANT out;
        ASSERT_TRUE(Convert(c.expression, out)) << c.expression;
        EXPECT_EQ(out.GetType(), c.type) << c.expression;
        // The expected type picks the getter, and both results are widened to 64 bits before the
        // comparison.
        EXPECT_EQ(c.type == VT_INT64 ? out.AsInt64() : out.GetInt(), c.value) << c.expression;
    }
    SCOPED_VARIANT text;
    // The doubled backslash leaves the escape to Lua, so the script string is the three bytes a,
    // NUL, b. Read as a C string, the text ends at the NUL.
    ASSERT_TRUE(Convert("'a\\0b'", text));
    EXPECT_EQ(text.GetType(), VT_TEXT);
    EXPECT_STREQ(text.GetText(), "a");
    SCOPED_VARIANT wide;
    ASSERT_TRUE(Convert("L'wide'", wide));
    // This one is an ASSERT because the next line reads the payload as wide text, which only makes
    // sense for this type.
    ASSERT_EQ(wide.GetType(), VT_WTEXT);
    EXPECT_EQ(std::u16string(wide.GetWText()), u"wide");
    SCOPED_VARIANT number;
    ASSERT_TRUE(Convert("DOUBLE('2.5')", number));
    EXPECT_EQ(number.GetType(), VT_DOUBLE);
    EXPECT_EQ(number.AsDouble(), 2.5);
}

TEST_F(LuaVarClass, ValuesWithoutVariantFormFailAndLeaveTheOutputAlone) {
    LuaPushLightUserdata(L, this);
    const LuaObject light(LuaStackSlot::Top(L));
    LuaNewUserdata(L, 16);
    const LuaObject foreign(LuaStackSlot::Top(L));
    // The values leave the stack here but are converted further down, so the LuaObjects must hold
    // them on their own.
    LuaSetTop(L, 0);
    const LuaObject instance = Eval("setmetatable({}, {})");
    const LuaObject regexp = Eval("REGEXP.new(L'a')");
    // Ensures that the loop really gets a userdata of another library and not, say, a nil from a
    // failed constructor, which would convert.
    ASSERT_EQ(regexp.GetType(), LUA_TAG_USERDATA);
    for (const LuaObject* value : {&light, &foreign, &regexp}) {
        SCOPED_VARIANT out;
        // The preset 42 reveals a conversion that clears or overwrites its output before it finds
        // out that it has to fail.
        out.SetInt(42);
        EXPECT_FALSE(var_->ToVariant(*value, &out, false));
        EXPECT_EQ(out.GetType(), VT_INT);
        EXPECT_EQ(out.GetInt(), 42);
    }
    // A null output is answered with false instead of being written through.
    EXPECT_FALSE(var_->ToVariant(instance, nullptr, false));
}

TEST_F(LuaVarClass, VariantsBecomeScriptValuesAndComeBack) {
    SCOPED_VARIANT one;
    one.SetInt(1);
    EXPECT_EQ(Back(one, "return type(v), v"), "number,1");
    SCOPED_VARIANT text;
    text.SetString("abc");
    EXPECT_EQ(Back(text, "return type(v), v"), "string,abc");
    SCOPED_VARIANT wide;
    wide.SetWString(u"wv");
    EXPECT_EQ(Back(wide, "return type(v), v"), "wstring,wv");
    SCOPED_VARIANT none;
    EXPECT_EQ(Back(none, "return v == nil"), "true");
    struct CASE {
        const char* name;
        SCOPED_VARIANT value;
        const char* script;
        uint8_t backType;
    };
    SCOPED_VARIANT big;
    // 5 * 2^32 = 21474836480 has only zeros in its lower 32 bits, so a conversion that lost the
    // upper half would show 0.
    big.SetInt64(int64_t{5} << 32);
    SCOPED_VARIANT dbl;
    dbl.SetDouble(0.25);
    EXPECT_EQ(Back(big, "return QWORD.isTheTypeOf(v), tostring(v)"), "true,21474836480");
    EXPECT_EQ(Back(dbl, "return DOUBLE.isTheTypeOf(v), tostring(v)"), "true,0.250000");
    // Both types have to survive the round trip: a 64-bit integer must not return as a double, nor
    // a double as an integer.
    for (const VARIANT* value : {&big, &dbl}) {
        LuaObject converted;
        ASSERT_TRUE(var_->FromVariant(*value, converted, false));
        SCOPED_VARIANT again;
        ASSERT_TRUE(var_->ToVariant(converted, &again, false));
        EXPECT_EQ(again.GetType(), value->GetType());
        EXPECT_EQ(VARIANT::Compare(again, *value), 0);
    }
    SCOPED_VARIANT pointer;
    pointer.SetRawPointer(this);
    LuaObject untouched;
    EXPECT_FALSE(var_->FromVariant(pointer, untouched, false));
    // An object without a state was never assigned, so the failed conversion left its output alone
    // here too.
    EXPECT_EQ(untouched.GetState(), nullptr);
    EXPECT_FALSE(var_->PushVariant(L, nullptr, false));
    EXPECT_FALSE(var_->PushVariant(L, &pointer, false));
    // PushVariant reports failure with nothing on the stack, for a null pointer as well as for a
    // value without script form. A caller therefore has nothing to pop after a false.
    EXPECT_EQ(LuaGetTop(L), 0);
}

TEST_F(LuaVarClass, TablesTravelAsObjectsAndComeBackAsThemselves) {
    const LuaObject table = Eval("{1, 2}");
    SCOPED_VARIANT first;
    SCOPED_VARIANT second;
    ASSERT_TRUE(var_->ToVariant(table, &first, false));
    ASSERT_TRUE(var_->ToVariant(table, &second, false));
    ASSERT_EQ(first.GetType(), VT_OBJECT);
    ASSERT_EQ(second.GetType(), VT_OBJECT);
    EXPECT_NE(first.GetObject(), second.GetObject());
    // The VARIANT is the only owner of the object made for the table, so clearing the VARIANT is
    // enough to free that object.
    EXPECT_EQ(first.GetObject()->GetRefCount(), 1u);
    SCOPED_VARIANT which1;
    SCOPED_VARIANT which2;
    ASSERT_TRUE(first.GetObject()->GetProperty(ATOM_META_WHICH, which1));
    ASSERT_TRUE(second.GetObject()->GetProperty(ATOM_META_WHICH, which2));
    EXPECT_EQ(which1.GetType(), VT_RAW_POINTER);
    // Each conversion builds a new object, yet both name the same table through this raw pointer.
    // That is how two different objects can still compare as equal values.
    EXPECT_EQ(VARIANT::Compare(which1, which2), 0);
    EXPECT_TRUE(DYNAMIC_OBJECT::ValueEquals(first.GetObject(), second.GetObject()));
    for (const VARIANT* value : {&first, &second}) {
        LuaObject back;
        ASSERT_TRUE(var_->FromVariant(*value, back, false));
        EXPECT_EQ(back.GetType(), LUA_TAG_TABLE);
        // The same pointer means that the script gets its own table back and not a copy, so
        // changes made through either one are seen by both.
        EXPECT_EQ(back.GetPointer(), table.GetPointer());
    }
}

TEST_F(LuaVarClass, AtomsConvertThroughTheHook) {
    SCOPED_VARIANT atom;
    atom.SetAtom(77);
    LuaObject out;
    // With no hook set, an atom has no script value and the conversion fails.
    EXPECT_FALSE(var_->FromVariant(atom, out, false));
    var_->SetAtomHook([](uint32_t id, VARIANT& value) {
        if (id == 77) {
            value.SetInt(770);
        } else if (id == 78) {
            // The answer is an atom again. The conversion has to fail here, since resolving it
            // over and over would never end.
            value.SetAtom(78);   // resolves to itself
        } else {
            return false;
        }
        return true;
    });
    ASSERT_TRUE(var_->FromVariant(atom, out, false));
    EXPECT_EQ(out.GetInteger(), 770);
    atom.SetAtom(78);
    EXPECT_FALSE(var_->FromVariant(atom, out, false));
    atom.SetAtom(79);
    EXPECT_FALSE(var_->FromVariant(atom, out, false));
}

TEST_F(LuaVarClass, BuiltInFunctionEntriesNeedTheBridge) {
    SCOPED_VARIANT entry;
    SCOPED_VARIANT scratch;
    // The entry is put together by hand from a type and a payload. The fixture's address serves
    // only as a non-null pointer; the bridge below tests its upvalues for null and does not use
    // what they point to.
    scratch.Reset(VT_FUNCTION);
    scratch.SetPayload(reinterpret_cast<uintptr_t>(this));
    entry.Assign(scratch);
    LuaObject out;
    EXPECT_FALSE(var_->FromVariant(entry, out, false));
    var_->SetNativeFunctionBridge([](lua_State* state) {
        // The bridge is called as a closure with two pointers as upvalues. Returning whether both
        // are set lets the script call below prove that FromVariant bound them.
        LuaPushBoolean(state, LuaToUserdata(state, LuaUpvalueIndex(1)) != nullptr &&
                                  LuaToUserdata(state, LuaUpvalueIndex(2)) != nullptr);
        return 1;
    });
    ASSERT_TRUE(var_->FromVariant(entry, out, false));
    SetGlobal("f", out);
    EXPECT_EQ(Run("return f()"), "true");
}

// --- Lists -------------------------------------------------------------------------

TEST_F(LuaVarClass, ListsFromScripts) {
    // Lists count from 0, and a negative index counts from the end: in the two-item list -1 is
    // item 1, while -3 lies before the start and gives nil. A value without VARIANT form is left
    // out, so the list built from 'x', bad, 'y' unpacks to two values. Order is decided by the
    // first differing item, and a longer list is not <= its own prefix.
    const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"local l = var.tuple() return #l, l[0], l[-1]", "0,nil,nil"},
        {"local l = var.tuple(1, 'a') return l[-1], l[0], l[1], l[2], l[-3], #l", "a,1,a,nil,nil,2"},
        {"return var.tuple(1, 2) == var.tuple(1, 2), var.tuple(1, 2) == var.tuple(1, 3)", "true,false"},
        {"return var.tuple(1, 2) < var.tuple(1, 3), var.tuple(1, 3) < var.tuple(1, 2)", "true,false"},
        {"return var.tuple(1, 2) <= var.tuple(1, 2), var.tuple(1) <= var.tuple()", "true,false"},
        {"return var.tuple(1, 2):unpack()", "1,2"},
        {"return var.unpack({1, 2})", "1,2"},
        {"return var.unpack(var.tuple('x', bad, 'y'))", "x,y"},
        {"return select('#', var.unpack(5)), var.tuple().other", "0,nil"},
        {"return var.tuple(var.tuple(1, 2))[0][1]", "2"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.script), c.expected) << c.script;
}

// Lists nested as deep as a script cares to build compare and go without
// running out of stack.
TEST_F(LuaVarClass, DeeplyNestedListsCompareAndAreFreed) {
    // The two lists differ only in the innermost item, 1 against 2, so a comparison has to go
    // through all 200000 levels to decide. One native call per level would use up the stack.
    EXPECT_EQ(Run("local function nest(n, last) local l = var.tuple(last) for i = 1, n do l = var.tuple(l) end "
                  "return l end "
                  "a = nest(200000, 1) b = nest(200000, 2) "
                  "return a == b, a < b, b <= a, a <= a"),
              "false,true,false,true");
    // Dropping the last references frees the outermost list, which in turn gives up the next one,
    // and so on down. This chain must not recurse either.
    EXPECT_EQ(Run("a = nil b = nil collectgarbage() return 1"), "1");
    host_.reset();
}

TEST_F(LuaVarClass, ListSharesAreCountedAndTheEmptyListIsNeverFreed) {
    const LuaObject empty = Eval("var.tuple()");
    // The empty list is a single shared block, so every check on it compares addresses.
    EXPECT_EQ(var_->ListOf(empty), VARIANT_LIST::GetEmpty());
    VARIANT_ARRAY items;
    items.PushInt(1);
    items.PushInt(2);
    SCOPED_VARIANT list;
    list.Reset(VT_LIST);
    // The VARIANT takes over the one share that comes with the new list, which is why the count
    // starts at 1 and is not raised here.
    list.SetPayload(reinterpret_cast<uintptr_t>(items.ToList()));
    ASSERT_EQ(list.GetList()->shares, 1u);
    {
        LuaObject script;
        ASSERT_TRUE(var_->FromVariant(list, script, false));
        EXPECT_EQ(list.GetList()->shares, 2u);
        SCOPED_VARIANT back;
        ASSERT_TRUE(var_->ToVariant(script, &back, false));
        EXPECT_EQ(back.GetList(), list.GetList());
        // The count goes from 1 to 2 with the script value and to 3 with the VARIANT made from it;
        // the items are shared, not copied.
        EXPECT_EQ(list.GetList()->shares, 3u);
    }
    // The end of the block drops the share of "back" at once, but the script value gives up its
    // share only when the collector finalizes it.
    Collect();
    EXPECT_EQ(list.GetList()->shares, 1u);
    SCOPED_VARIANT emptyList;
    ASSERT_TRUE(var_->ToVariant(empty, &emptyList, false));
    EXPECT_EQ(emptyList.GetList(), VARIANT_LIST::GetEmpty());
    emptyList.Clear();
    Collect();
    // Taking and clearing the empty list leaves its count at 0. If it were counted, the last
    // release would try to free the shared block.
    EXPECT_EQ(VARIANT_LIST::GetEmpty()->shares, 0u);
    EXPECT_EQ(VARIANT_LIST::GetEmpty()->count, 0u);
}

// --- Iteration -------------------------------------------------------------------------

TEST_F(LuaVarClass, Iteration) {
    PROPERTY_OBJECT* object = new PROPERTY_OBJECT();
    SCOPED_VARIANT value;
    value.SetInt(1);
    object->SetProperty(GetGlobalAtomTable()->Intern("alpha", true), value);
    value.SetInt(2);
    object->SetProperty(ATOM_TABLE::NumberToAtom(7), value);
    WrapAsGlobal("o", object);
    // The wrapper holds a reference of its own, so the creator's can go and the object lives as
    // long as the script value.
    object->Release();
    const char* const collect =
        "local function walk(...) local s = '' for k, v in ... do s = s .. tostring(k) .. '=' .. tostring(v) .. ';' "
        "end return s end ";
    // Lists start at key 0 even under ipairs, while tables keep their own keys. A value that can't
    // be iterated still gives a function, one that ends at once, so a for loop over it runs zero
    // times without an error.
    const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"return walk(var.iter(var.tuple('a', 'b')))", "0=a;1=b;"},
        {"return walk(pairs(var.tuple('a')))", "0=a;"},
        {"return walk(var.iter(5)), walk(var.iter(var.tuple()))", ","},
        {"return walk(var.iter({x = 1})) == walk(pairs({x = 1}))", "true"},
        {"return walk(var.iter({10, 20})), walk(ipairs(var.tuple(3)))", "1=10;2=20;,0=3;"},
        {"return walk(var.iter(o))", "7=2;alpha=1;"},
        {"return select('#', var.iter()), type(var.iter(o)), type(var.iter(5))", "0,function,function"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(std::string(collect) + c.script), c.expected) << c.script;
}

TEST_F(LuaVarClass, IterationStatesDeleteTheirIteratorOnceWhenAbandoned) {
    PROPERTY_OBJECT* object = new PROPERTY_OBJECT();
    SCOPED_VARIANT value;
    value.SetInt(1);
    object->SetProperty(GetGlobalAtomTable()->Intern("alpha", true), value);
    object->SetProperty(GetGlobalAtomTable()->Intern("beta", true), value);
    WrapAsGlobal("o", object);
    // Two ways to leave an iterator: the break drops it halfway for the collector, and the calls
    // by hand run past the end. With two properties the third call finds the end, and the fourth
    // must not touch an iterator that is already gone.
    EXPECT_EQ(Run("for k in var.iter(o) do break end local f, s = var.iter(o) f(s) f(s) f(s) f(s) o = nil"), "");
    Collect();
    EXPECT_EQ(object->GetRefCount(), 1u);
    object->Release();
}

// --- Object wrappers --------------------------------------------------------------------

class LuaVarWrappers : public LuaVarClass {
protected:
    void SetUp() override {
        LuaVarClass::SetUp();
        // The fixture keeps the creator's reference and the global x adds a second, so tests that
        // count references start from 2.
        object_ = new SUM_OBJECT();
        SCOPED_VARIANT value;
        value.SetInt(5);
        object_->SetProperty(GetGlobalAtomTable()->Intern("Known", true), value);
        value.SetString("zero");
        object_->SetProperty(ATOM_TABLE::NumberToAtom(0), value);
        WrapAsGlobal("x", object_);
    }
    void TearDown() override {
        // Closing the state first makes all wrappers give up their references. Exactly the
        // fixture's own must then remain, so each test of this class also checks for leaked or
        // doubly released references.
        host_.reset();
        EXPECT_EQ(object_->GetRefCount(), 1u);
        object_->Release();
    }
    // The property's value as text, "none" when it is not set.
    std::string Property(const char* name) {
        SCOPED_VARIANT value;
        // Intern adds a missing name to the atom table, so call this only after any check that a
        // name is not an atom yet.
        if (!object_->GetProperty(GetGlobalAtomTable()->Intern(name, true), value)) return "none";
        CSTRING text;
        if (value.GetType() == VT_LIST) return "list of " + std::to_string(value.GetList()->count);
        value.ToString(text);
        return text.GetText();
    }

    SUM_OBJECT* object_ = nullptr;
};

TEST_F(LuaVarWrappers, FieldAccess) {
    // The plain wrapper x answers names with functions to call, even for the set property Known,
    // while x.prop answers with the values. A number key gives the value if there is one, as x[0]
    // does. Sum returns the total and the number of its arguments: 1 + 2 + 3 gives 6,3, and the
    // parentheses in the next case cut that to the first result.
    const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"local p = x.prop return rawequal(p.prop, p), rawequal(x.prop, x.prop)", "true,false"},
        {"return x.prop.Known, type(x.Known), x.Known == x.Other", "5,function,false"},
        {"return x[0], x.prop[0], type(x[1])", "zero,zero,function"},
        {"return var.__myType, x.__myType, type(x.isFailure)", "100,100,function"},
        {"return x:Sum(1, 2, 3)", "6,3"},
        {"return (x:Sum(4, 5))", "9"},
        {"return x.Sum(x.prop, 1)", "1,1"},
        {"return select('#', x.Sum(5, 1)), select('#', x.Sum())", "0,0"},
        {"return x:isTheTypeOf(), var.isTheTypeOf(5), var.isVariable(x), var.isFailure(x)", "true,false,false,false"},
        {"return x.models, x == x.prop, #x", "nil,true,2"},
        {"return var.__tobasictype(x) == x, select('#', var.__tobasictype(5))", "true,0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.script), c.expected) << c.script;
}

TEST_F(LuaVarWrappers, MembersCalledWithMissingArgumentsAnswerNothing) {
    // Scripts can reach these functions directly or through getmetatable and call them with no
    // arguments at all. Each one has to check its arguments itself and answer nil, false or
    // nothing, because no metamethod call guarantees them here.
    const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"return var.__index(), var.__len(), var.isVariable(), var.isFailure(), var.__eq(), var.set()",
         "nil,nil,false,false,false,false"},
        {"return select('#', var.__call()), select('#', var.__tobasictype()), select('#', var.__newindex())", "0,0,0"},
        {"local m = getmetatable(var.tuple()) return m.__index(), m.__len(), m.__eq(), m.__lt(), m.__le()",
         "nil,0,false,false,false"},
        {"return getmetatable(x.__has).__index(), getmetatable(x.__has).__gc()", "false"},
        {"local f = x.Sum return select('#', f()), (var.iter(var.tuple(1)))()", "0,nil"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.script), c.expected) << c.script;
}

TEST_F(LuaVarWrappers, CallsWithoutAMethodAssignTheProperty) {
    // Names the UI has made atoms already; others give no method.
    for (const char* name : {"Single", "Several", "Nothing", "Quiet"}) GetGlobalAtomTable()->Intern(name, true);
    // A mere read of an unknown name gives nil rather than a callable function.
    EXPECT_EQ(Run("return x.NeverSeenName"), "nil");
    // One argument is stored as it is, several are stored as a list, and none leaves the property
    // without a value. Through x.prop the call neither raises an error nor stores anything.
    EXPECT_EQ(Run("x:Single('v') x:Several(1, 'b') x:Nothing() x.prop:Quiet(1) return x.prop.Single"), "v");
    EXPECT_EQ(Property("Single"), "v");
    EXPECT_EQ(Property("Several"), "list of 2");
    EXPECT_EQ(Run("return x.prop.Nothing == nil, x.prop.Several[1]"), "true,b");
    EXPECT_EQ(Property("Quiet"), "none");
}

TEST_F(LuaVarWrappers, AssignmentAndHasViews) {
    ATOM_TABLE* atoms = GetGlobalAtomTable();
    ASSERT_EQ(atoms->Find("FreshName"), 0u);
    // Unlike a read, an assignment makes the atom for a new name. A value that can't be converted
    // is dropped silently, so Bad stays unset and the script goes on.
    EXPECT_EQ(Run("x.FreshName = 'new' x[3] = 33 x.Bad = bad return x.prop.FreshName, x[3]"),
              "new,33");
    EXPECT_NE(atoms->Find("FreshName"), 0u);
    EXPECT_EQ(Property("Bad"), "none");
    // The view answers true for set properties and for metamethod names such as __len, but false
    // for the method Sum. The check after it shows that asking makes no atom.
    EXPECT_EQ(Run("return x.__has.NeverAnAtomHere, x.__has.Known, x.__has.__len, x.__has.Sum"), "false,true,true,false");
    EXPECT_EQ(atoms->Find("NeverAnAtomHere"), 0u);
    EXPECT_EQ(Run("var.__newindex(5, 'Ignored', 1) return var.__index(5, 'Known')"), "nil");
}

TEST_F(LuaVarWrappers, WrappersAndHasViewsHoldAndReleaseReferences) {
    EXPECT_EQ(object_->GetRefCount(), 2u);
    EXPECT_EQ(Run("h = x.__has p = x.prop return h.Known"), "true");
    // The fixture, x, h and p hold one reference each. Finalizing p twice by hand brings the count
    // to 3, and h follows only when collected.
    EXPECT_EQ(object_->GetRefCount(), 4u);
    // A finalizer called by hand gives its reference up once.
    EXPECT_EQ(Run("var.__gc(p) var.__gc(p) var.__gc(5) p = nil h = nil"), "");
    EXPECT_EQ(object_->GetRefCount(), 3u);
    Collect();
    EXPECT_EQ(object_->GetRefCount(), 2u);
    LuaObject borrowed;
    // The third argument selects property mode and the fourth whether the wrapper holds a
    // reference. With neither, the word is the bare object address and the count stays the same.
    var_->WrapObject(borrowed, object_, false, false);
    EXPECT_EQ(object_->GetRefCount(), 2u);
    EXPECT_EQ(var_->ObjectWord(borrowed), reinterpret_cast<uintptr_t>(object_));
    EXPECT_EQ(var_->ObjectWord(Eval("5")), 0u);
    PROPERTY_OBJECT* dictionary = new PROPERTY_OBJECT();   // kind 6: always property mode
    LuaObject forced;
    var_->WrapObject(forced, dictionary, false, true);
    EXPECT_EQ(var_->ObjectWord(forced), reinterpret_cast<uintptr_t>(dictionary) | LUA_VAR_CLASS::WORD_PROPERTY_MODE |
                                            LUA_VAR_CLASS::WORD_HOLDS_REFERENCE);
    // Lets go of the script value so that the collector can finalize it; the count of 1 afterwards
    // shows that the reference was given back.
    forced.Detach();
    Collect();
    EXPECT_EQ(dictionary->GetRefCount(), 1u);
    dictionary->Release();
}

// A finalizer a script calls by hand on the only holder of an object frees
// it; the userdata must reach nothing afterwards.
TEST_F(LuaVarWrappers, FinalizersCalledByHandLeaveNothingToReach) {
    struct GONE_OBJECT : SUM_OBJECT {
        explicit GONE_OBJECT(bool* gone) : gone_(gone) {}
        // Reports through the pointer, so the flag has to outlive the object; the loop therefore
        // declares it first.
        ~GONE_OBJECT() override { *gone_ = true; }
        bool* gone_;
    };
    // In each case the finalizer called by hand must meet the last reference. That is why the
    // second script first collects the wrapper, leaving the view as the only holder. A failure
    // value still counts as one afterwards; only its object is gone.
    const struct {
        const char* name;
        bool failure;   // handed over as a failure value, else a wrapper
        const char* script;
        const char* expected;
    } cases[] = {
        {"wrapper", false, "var.__gc(held) return held:isTheTypeOf(), held.prop.Known, held.__has.Known, held()",
         "false,nil,false"},
        {"has-view", false,
         "local h = held.__has held = nil collectgarbage() getmetatable(h).__gc(h) return h.Known, h.Sum", "false,false"},
        {"failure value", true, "local m = getmetatable(held) m.__gc(held) return held.object, var.isFailure(held)",
         "nil,true"},
    };
    for (const auto& c : cases) {
        bool gone = false;
        GONE_OBJECT* object = new GONE_OBJECT(&gone);
        SCOPED_VARIANT value;
        value.SetInt(5);
        object->SetProperty(GetGlobalAtomTable()->Intern("Known", true), value);
        if (c.failure) {
            SCOPED_VARIANT failure;
            failure.SetHostObject(object, false);   // takes over the creator's reference
            LuaObject held;
            ASSERT_TRUE(var_->FromVariant(failure, held, false)) << c.name;
            SetGlobal("held", held);
        } else {
            WrapAsGlobal("held", object);
            // Leaves the wrapper as the only holder; otherwise the finalizer would free nothing
            // and the test would prove nothing.
            object->Release();
        }
        EXPECT_EQ(Run(c.script), c.expected) << c.name;
        // Checked before the collection below, so it is the call by hand that freed the object.
        EXPECT_TRUE(gone) << c.name;
        SCOPED_VARIANT back;
        ASSERT_TRUE(Convert("held", back)) << c.name;
        EXPECT_EQ(back.GetObject(), nullptr) << c.name;
        EXPECT_EQ(Run("held = nil"), "") << c.name;
        // Now the collector finalizes the same userdata a second time, which must not release the
        // object again.
        Collect();
    }
}

// The metatables are open to scripts; the list finalizer moved to another
// metatable leaves the userdata there alone (a borrowed property-mode word
// read as a list block would write into the object).
TEST_F(LuaVarWrappers, FinalizersMovedToOtherMetatablesLeaveForeignUserdataAlone) {
    const struct {
        const char* metatable;   // whose "__gc" becomes the list finalizer
        const char* victim;
    } cases[] = {
        {"var", "borrowed"},
        {"getmetatable(borrowed.__has)", "borrowed.__has"},
    };
    const uint32_t known = GetGlobalAtomTable()->Intern("Known", true);
    for (const auto& c : cases) {
        PROPERTY_OBJECT* object = new PROPERTY_OBJECT();
        SCOPED_VARIANT value;
        value.SetInt(5);
        object->SetProperty(known, value);
        LuaObject borrowed;
        // Property mode without a reference: the word is not null and carries a flag bit, while
        // the native side alone owns the object.
        var_->WrapObject(borrowed, object, true, false);
        SetGlobal("borrowed", borrowed);
        borrowed.Detach();
        // The original finalizer is put back only after the collection, because the metatable is
        // shared by all userdata of its kind and the swapped one must be in place while the victim
        // is finalized.
        EXPECT_EQ(Run(std::string("local m = ") + c.metatable + " local f = m.__gc " +
                      "m.__gc = getmetatable(var.tuple(1)).__gc victim = " + c.victim +
                      " borrowed = nil victim = nil collectgarbage() m.__gc = f"),
                  "")
            << c.victim;
        Collect();
        value.Clear();
        // A finalizer that took the word for a list would have changed the object's memory. The
        // property and the count of 1 show that it is unchanged.
        ASSERT_TRUE(object->GetProperty(known, value)) << c.victim;
        EXPECT_EQ(value.GetInt(), 5) << c.victim;
        EXPECT_EQ(object->GetRefCount(), 1u) << c.victim;
        object->Release();
    }
}

TEST_F(LuaVarWrappers, VariablesGiveTheirValues) {
    VALUE_OBJECT* variable = new VALUE_OBJECT();
    variable->GetValue().SetInt(12);
    WrapAsGlobal("n", variable);
    VALUE_OBJECT* other = new VALUE_OBJECT();
    other->GetValue().SetInt(12);
    WrapAsGlobal("m", other);
    // The cases run in order on the same n, which goes from 12 to 'text', L'w', 7, 0 and finally
    // 3, so reordering them changes the results. The readers don't convert between types: toString
    // of 12 is nil. A refused set returns false and keeps the old value.
    const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"return var.toInt(n), n:toInt(), var.toString(n), var.toBool(n), var.toWString(n)", "12,12,nil,true,nil"},
        {"return var.isVariable(n), n(), var.__tobasictype(n), n == m, n == x", "true,12,12,true,false"},
        {"return var.toInt(x), var.toBool(x), var.toInt(5), var.toBool()", "nil,nil,nil,nil"},
        {"return var.set(n, 'text'), var.toString(n), n.prop.value", "true,text,text"},
        {"return n:set(L'w'), var.toWString(n), var.toInt(n)", "true,w,nil"},
        {"return var.set(n, QWORD(7)), tostring(var.toQWord(n)), var.toString(n)", "true,7,nil"},
        {"return var.set(n, bad), var.set(n), var.set(5, 1)", "false,false,false"},
        {"return var.set(x, 4), x.prop.value", "true,4"},
        {"n.prop.value = 0 return var.toBool(n), var.__assign(n, 3), n()", "false,true,3"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.script), c.expected) << c.script;
    SCOPED_VARIANT unwrapped;
    // Unwrapping gives the 3 that the last script case assigned, while the same expression without
    // it gives the variable object itself.
    ASSERT_TRUE(Convert("n", unwrapped, true));
    EXPECT_EQ(unwrapped.GetType(), VT_INT);
    EXPECT_EQ(unwrapped.GetInt(), 3);
    SCOPED_VARIANT wrapped;
    ASSERT_TRUE(Convert("n", wrapped, false));
    EXPECT_EQ(wrapped.GetObject(), variable);
    // This VARIANT holds a reference too, so it has to go before the count is checked.
    wrapped.Clear();
    host_.reset();
    EXPECT_EQ(variable->GetRefCount(), 1u);
    variable->Release();
    other->Release();
}

// --- Failure values -------------------------------------------------------------------

TEST_F(LuaVarWrappers, FailureValuesCarryAReferenceOfTheirOwn) {
    SCOPED_VARIANT failure;
    failure.SetHostObject(object_, true);
    // Includes the reference that the failure VARIANT has just taken. After everything is
    // released, the count must therefore end one below this value.
    const uint32_t before = object_->GetRefCount();
    LuaObject f;
    ASSERT_TRUE(var_->FromVariant(failure, f, false));
    SetGlobal("f", f);
    f.Detach();
    EXPECT_EQ(Run("return var.isFailure(f), var.isFailure(5), var.isFailure(x), f.other, f.object.Known"),
              "true,false,false,nil,5");
    // The object read from a failure value is in property mode: its prop is the wrapper itself,
    // which is also why Known gave 5 and not a function.
    EXPECT_EQ(Run("local o = f.object return rawequal(o.prop, o)"), "true");
    SCOPED_VARIANT back;
    ASSERT_TRUE(var_->ToVariant(Eval("f"), &back, false));
    EXPECT_EQ(back.GetType(), VT_HOST_OBJECT);
    EXPECT_EQ(back.GetObject(), object_);
    back.Clear();
    // The script value and the native VARIANT are released separately, so each must have held its
    // own reference for the final count to come out right.
    EXPECT_EQ(Run("f = nil"), "");
    Collect();
    failure.Clear();
    EXPECT_EQ(object_->GetRefCount(), before - 1);
}

}  // namespace lua_var_class_test
