// Native handles on script values: roots of the collector, readers, table
// walks and the trampolines through which scripts call native code.
#include "basic/kvstring.h"
#include "script/bindings/lua_object.h"
#include "script/bindings/lua_trampolines.h"
#include "script/engine/core/lua_gc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Exercises LuaObject handles on states that get their memory from the C heap, where a new size of
// zero frees the block. A live handle is linked into a list in the state's global part, and the
// tests read that list to see which handles are attached to which state. TearDown demands an empty
// list before it closes the state, so a handle has to be gone, detached or moved away by then. Run
// executes script text protected and leaves the requested results on the stack for the test to
// pop. Two global counters, reset in SetUp, record finalizer and handler calls.
void* Allocate(void*, void* block, size_t, size_t newSize, const char*, int) {
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newSize);
}

int g_finalized = 0;
int CountFinalized(lua_State*) {
    ++g_finalized;
    return 0;
}
int g_indexCalls = 0;
// Returns no results, so it serves two handlers: as "__index" it makes the lookup give nil, and as
// "__newindex" it drops the assignment.
int CountIndexCalls(lua_State*) {
    ++g_indexCalls;
    return 0;
}

// The list runs between two sentinels, head and tail, which are not handles and stay out of the
// result. A set is returned, so comparisons do not depend on the order of linking.
std::set<const LuaAttachedLink*> AttachedHandles(lua_State* L) {
    std::set<const LuaAttachedLink*> handles;
    for (const LuaAttachedLink* link = L->global->handleHead.next; link != &L->global->handleTail;
         link = link->next) {
        handles.insert(link);
    }
    return handles;
}

std::string Text(const LuaObject& o) {
    // Takes the length from GetSize and not from a terminator, so embedded null bytes survive the
    // copy.
    return std::string(static_cast<const char*>(o.GetStringData()), o.GetSize());
}

class LuaObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = LuaNewState(&Allocate, nullptr);
        ASSERT_NE(L, nullptr);
        g_finalized = 0;
        g_indexCalls = 0;
    }
    void TearDown() override {
        // The test body's local handles are destroyed by now, so a link still in the list would
        // point at a dead object. The check comes before the close because the list lives in the
        // state.
        EXPECT_TRUE(AttachedHandles(L).empty());
        LuaCloseState(L);
    }
    // Runs the source protected; answers its error message or "".
    std::string Run(const char* source, int32_t results = 0) {
        // A failed load skips the call. Either failure leaves one error value on the stack, which
        // is popped below so that the stack is level again.
        if (LuaLoadBuffer(L, source, std::strlen(source), "=t") != 0 ||
            LuaPCall(L, 0, results, 0) != 0) {
            // Copies the text before the pop, after which the collector may free the string. An
            // error value that has no text answers "?".
            std::string message = LuaToLString(L, -1, nullptr) != nullptr ? LuaToLString(L, -1, nullptr) : "?";
            LuaPop(L, 1);
            return message;
        }
        return "";
    }
    LuaObject Global(const char* name) { return LuaObject::Globals(L).RawGetField(name); }

    lua_State* L = nullptr;
};

TEST_F(LuaObjectTest, AnAttachedHandleKeepsItsValueAlive) {
    {
        LuaObject held;
        held.SetNewTable(L, 0, 0);
        LuaObject mt(L);
        mt.SetNewTable(L, 0, 1);
        mt.SetCFunctionField("__gc", &CountFinalized);
        LuaNewUserdata(L, 4);
        mt.Push();
        LuaSetMetatable(L, -2);
        held.AssignSlot(LuaStackSlot::Top(L));
        LuaPop(L, 1);
        // From here the metatable hangs on the userdata alone, and the userdata on "held" alone,
        // since the stack copy is popped. The collections that follow would finalize it if the
        // handle were no root.
        mt.Detach();
        for (int i = 0; i < 3; ++i) LuaGcFullCollect(L);
        EXPECT_EQ(g_finalized, 0);
        EXPECT_EQ(held.GetSize(), 4u);
    }  // the destructor detaches
    LuaGcFullCollect(L);
    EXPECT_EQ(g_finalized, 1);
}

TEST_F(LuaObjectTest, AssignmentKeepsOrMovesTheLink) {
    LuaObject a;
    a.SetInteger(L, 5);
    LuaObject& same = a;
    // Self-assignment has to leave both the value and the single link in place. Unlinking first
    // and copying afterwards would lose the state.
    a = same;
    EXPECT_EQ(a.GetInteger(), 5);
    EXPECT_EQ(a.GetState(), L);
    EXPECT_EQ(AttachedHandles(L), std::set<const LuaAttachedLink*>{&a});

    lua_State* other = LuaNewState(&Allocate, nullptr);
    ASSERT_NE(other, nullptr);
    {
        // This inner scope ends before "other" is closed, so b is detached in time, and a has
        // moved back to L by then.
        LuaObject b;
        b.SetString(other, "x");
        a = b;
        EXPECT_TRUE(AttachedHandles(L).empty());
        EXPECT_EQ(AttachedHandles(other), (std::set<const LuaAttachedLink*>{&a, &b}));
        EXPECT_EQ(Text(a), "x");
        // Setting a value of this state moves it back.
        a.SetBoolean(L, 2);
        EXPECT_EQ(AttachedHandles(L), std::set<const LuaAttachedLink*>{&a});
        // The 2 given to SetBoolean is stored as 1.
        EXPECT_EQ(a.GetValue().value.boolean, 1);
    }
    LuaCloseState(other);
}

// Has five handles alive when the error is raised: first, second and the three copies in the
// vector. The call does not return, so their destructors can run only if the error unwinds the C++
// frame.
int RaiseWithHandles(lua_State* L) {
    LuaObject first(L);
    first.SetString(L, "alive only here");
    LuaObject second(first);
    std::vector<LuaObject> more(3, first);
    LuaRunError(L, "failed");
}

TEST_F(LuaObjectTest, AScriptErrorDetachesTheHandlesOfTheFramesItLeaves) {
    LuaObject before(L);
    const auto handles = AttachedHandles(L);
    LuaPushCFunction(L, &RaiseWithHandles);
    EXPECT_NE(LuaPCall(L, 0, 0, 0), 0);
    LuaPop(L, 1);
    // The list has to match the one taken before the call: the five handles of the failed frame
    // are gone and "before", in the frame that goes on, is still linked.
    EXPECT_EQ(AttachedHandles(L), handles);
}

TEST_F(LuaObjectTest, NameLookupsCreateNoString) {
    ASSERT_EQ(Run("t = {known = 3}"), "");
    const LuaObject t = Global("t");
    const uint32_t strings = L->global->strings.count;
    // Strings are interned, so a name with no string in the state cannot be a key of the table.
    // The lookup can answer nil without creating one, and the count stays the same.
    EXPECT_TRUE(t.GetField("never used by any script").IsNil());
    EXPECT_TRUE(t.RawGetField("never used either").IsNil());
    EXPECT_EQ(L->global->strings.count, strings);
    EXPECT_EQ(t.GetField("known").GetInteger(), 3);
}

TEST_F(LuaObjectTest, Readers) {
    ASSERT_EQ(Run("t = {a = {10, {b = \"deep\"}}, n = 5} w = L\"ab\""), "");
    const LuaObject t = Global("t");
    // A numeric part of the path is an index: "a.2.b" takes field a, its element 2, then field b.
    // A path that leads through a number or an absent field gives nil and raises no error.
    EXPECT_EQ(Text(t.GetByPath("a.2.b")), "deep");
    EXPECT_EQ(t.GetByPath("a.1").GetInteger(), 10);
    EXPECT_TRUE(t.GetByPath("n.x").IsNil());
    EXPECT_TRUE(t.GetByPath("missing.b").IsNil());

    LuaObject o;
    int local = 0;
    LuaPushLightUserdata(L, &local);
    o.AssignSlot(LuaStackSlot::Top(L));
    // Light userdata is a bare pointer without a block of its own, so its size is 0 and its
    // pointer is the pushed address. Full userdata reports the 12 bytes asked for.
    EXPECT_EQ(o.GetSize(), 0u);
    EXPECT_EQ(o.GetPointer(), &local);
    LuaNewUserdata(L, 12);
    o.AssignSlot(LuaStackSlot::Top(L));
    EXPECT_EQ(o.GetSize(), 12u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(o.GetPointer()) % 16, 0u);
    LuaPop(L, 2);
    EXPECT_EQ(Global("w").GetSize(), 2u);
    o.SetInteger(L, 1234);
    // The length of a number is that of its text: "1234" has 4 characters.
    EXPECT_EQ(o.GetLength(), 4);
    EXPECT_EQ(t.GetByPath("a").GetLength(), 2);

    LuaPushNumber(L, 7);
    const LuaStackSlot slot = LuaStackSlot::Top(L);
    EXPECT_STREQ(slot.ToCString(), "7");
    // The conversion rewrites the stack slot itself, so the 7 has turned into a string there.
    EXPECT_EQ(LuaType(L, -1), LUA_TAG_STRING);
    LuaPop(L, 1);
}

TEST_F(LuaObjectTest, TruthOfValues) {
    ASSERT_EQ(Run("values = {nil, false, 0, true, 1, -1, '', '0', L'', {}, function() end}"), "");
    const LuaObject values = Global("values");
    // The number 0 counts as false here, unlike in standard Lua, while -1, empty strings and '0'
    // count as true. The loop takes sizeof as the count of elements, which holds while a bool is
    // one byte.
    const bool expected[] = {false, false, false, true, true, true, true, true, true, true, true};
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof expected); ++i) {
        EXPECT_EQ(values.RawGetIndex(i + 1).IsTrue(), expected[i]) << "value " << i + 1;
    }
    EXPECT_FALSE(LuaObject().IsTrue());
}

TEST_F(LuaObjectTest, SetStringAndUserdataSelf) {
    LuaObject o;
    // A null text still attaches the handle to L, with nil as its value.
    o.SetString(L, nullptr);
    EXPECT_EQ(o.GetState(), L);
    EXPECT_TRUE(o.IsNil());
    // With a length given the null byte is kept; without one the string ends at it.
    o.SetString(L, "a\0b", 3);
    EXPECT_EQ(Text(o), std::string("a\0b", 3));
    o.SetString(L, "a\0b");
    EXPECT_EQ(Text(o), "a");

    LuaNewUserdata(L, 4 * sizeof(void*));
    o.AssignSlot(LuaStackSlot::Top(L));
    LuaPop(L, 1);
    char* payload = static_cast<char*>(o.GetPointer());
    // Writes the address into the first word of the payload. It has to lie past that word and
    // inside the block: one word in is taken, while offset 0 and the end at four words leave the
    // stored value as it was.
    o.SetUserdataSelf(payload + sizeof(void*));
    void* stored = nullptr;
    std::memcpy(&stored, payload, sizeof(void*));
    EXPECT_EQ(stored, payload + sizeof(void*));
    o.SetUserdataSelf(payload);  // not past the first word: ignored
    o.SetUserdataSelf(payload + 4 * sizeof(void*));  // past the end: ignored
    std::memcpy(&stored, payload, sizeof(void*));
    EXPECT_EQ(stored, payload + sizeof(void*));
}

TEST_F(LuaObjectTest, TableWalks) {
    ASSERT_EQ(Run("t = {1, nil, 3, name = true} e = {}"), "");
    const LuaObject t = Global("t");
    LuaObject key(L);
    LuaObject value(L);
    std::vector<std::string> keys;
    // The key starts as nil, which asks for the first entry, and each step replaces it with the
    // next key. Index 2 holds nil and is skipped, leaving three entries.
    while (LuaTableNextEntry(L, t, key, value)) {
        keys.push_back(key.IsNumber() ? std::to_string(key.GetInteger()) : Text(key));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "3", "name"}));

    int entries = 0;
    for (LUA_TABLE_ITERATOR it(t); it.IsValid(); it.Next()) ++entries;
    EXPECT_EQ(entries, 3);
    LUA_TABLE_ITERATOR empty(Global("e"));
    EXPECT_FALSE(empty.IsValid());

    // A key the table never held.
    const int32_t status = LuaCPCall(
        L,
        [](lua_State* state) {
            // The lambda has to convert to a plain function pointer, so it captures nothing and
            // fetches the table again. Its three handles are alive when the unknown key raises the
            // error, and TearDown checks that they were detached.
            const LuaObject table = LuaObject::Globals(state).RawGetField("t");
            LuaObject k;
            k.SetString(state, "not a key");
            LuaObject v(state);
            LuaTableNextEntry(state, table, k, v);
            return 0;
        },
        nullptr);
    EXPECT_NE(status, 0);
    EXPECT_STREQ(LuaToLString(L, -1, nullptr), "invalid key to 'next'");
    LuaPop(L, 1);
}

TEST_F(LuaObjectTest, RawAccessSkipsHandlers) {
    LuaObject t;
    t.SetNewTable(L, 0, 0);
    LuaObject mt(L);
    mt.SetNewTable(L, 0, 1);
    mt.SetCFunctionField("__index", &CountIndexCalls);
    t.Push();
    mt.Push();
    LuaSetMetatable(L, -2);
    LuaPop(L, 1);
    LuaObject key;
    key.SetString(L, "absent");
    // The raw read finds nothing and leaves the counter at 0. GetField then calls "__index" for
    // the same key and brings it to 1.
    EXPECT_TRUE(t.RawGet(key).IsNil());
    EXPECT_EQ(g_indexCalls, 0);
    EXPECT_TRUE(t.GetField("absent").IsNil());
    EXPECT_EQ(g_indexCalls, 1);

    LuaObject v;
    v.SetNewTable(L, 0, 0);
    t.RawSet(key, v);
    EXPECT_TRUE(t.RawGet(key).IsTable());
    t.RemoveField("absent");
    EXPECT_TRUE(t.RawGet(key).IsNil());
}

TEST_F(LuaObjectTest, SetFieldHonoursNewIndex) {
    LuaObject plain;
    plain.SetNewTable(L, 0, 0);
    LuaObject five;
    five.SetInteger(L, 5);
    plain.SetField("k", five);
    EXPECT_EQ(plain.RawGetField("k").GetInteger(), 5);

    // A field the table lacks goes to "__newindex" (here: counted, not stored).
    LuaObject guarded;
    guarded.SetNewTable(L, 0, 0);
    LuaObject mt(L);
    mt.SetNewTable(L, 0, 1);
    mt.SetCFunctionField("__newindex", &CountIndexCalls);
    // "__newindex" applies to absent keys only, so "k" must not be in the table before SetField.
    LuaObject::SetMetatable(guarded, mt);
    guarded.SetField("k", five);
    EXPECT_EQ(g_indexCalls, 1);
    EXPECT_TRUE(guarded.RawGetField("k").IsNil());
}

TEST_F(LuaObjectTest, NumberToStringInPlace) {
    LuaObject number;
    number.SetInteger(L, 12);
    // The handle itself becomes the string, which keeps the returned text alive. Values that are
    // neither number nor string answer null and keep their type.
    const char* text = number.NumberToStringInPlace();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "12");
    EXPECT_EQ(number.GetType(), LUA_TAG_STRING);
    EXPECT_EQ(Text(number), "12");

    LuaObject negative;
    negative.SetInteger(L, -7);
    EXPECT_STREQ(negative.NumberToStringInPlace(), "-7");

    LuaObject string;
    string.SetString(L, "ab");
    EXPECT_STREQ(string.NumberToStringInPlace(), "ab");

    LuaObject table;
    table.SetNewTable(L, 0, 0);
    LuaObject truth;
    truth.SetBoolean(L, 1);
    LuaObject nil(L);
    for (LuaObject* other : {&table, &truth, &nil}) {
        const int32_t tag = other->GetType();
        EXPECT_EQ(other->NumberToStringInPlace(), nullptr);
        EXPECT_EQ(other->GetType(), tag);
    }
}

class Counter : public LuaMethodObject {
public:
    void Three(LuaObjectVector& arguments, LuaObjectVector& results) {
        seen = arguments.size();
        // Gives 10, 20 and 30. The state comes from the first argument, so a script has to pass at
        // least one.
        for (LuaNumber i = 1; i <= 3; ++i) {
            LuaObject r;
            r.SetInteger(arguments[0].GetState(), i * 10);
            results.push_back(r);
        }
    }
    size_t seen = 0;
};

int Bound(void* object, lua_State* L) {
    LuaPushNumber(L, *static_cast<int*>(object));
    return 1;
}

TEST_F(LuaObjectTest, NativeFunctionsInScriptTables) {
    const LuaObject globals = LuaObject::Globals(L);
    Counter counter;
    LuaAddMethod(globals, CSTRING::ConstructFromChars("three", 5), &counter, &Counter::Three);
    int number = 42;
    const LuaBoundFunctionPair pair{&number, &Bound};
    // Hands over the bytes of the pair, which hold the address of "number". Like counter, it has
    // to live as long as scripts can make the call.
    globals.SetClosureField("bound", &LuaBoundFunctionTrampoline, 0, nullptr, 0, &pair, sizeof(pair));
    ASSERT_EQ(Run("local a, b, c = three(1, 2) return a + b + c, bound()", 2), "");
    // The results lie in order: 10 + 20 + 30 = 60 below, and the 42 of the bound function on top.
    EXPECT_EQ(LuaToNumber(L, -2), 60);
    EXPECT_EQ(LuaToNumber(L, -1), 42);
    EXPECT_EQ(counter.seen, 2u);
    LuaPop(L, 2);
    const LuaObject created = globals.CreateTableField("made", 0, 0);
    EXPECT_TRUE(Global("made").IsTable());
    EXPECT_EQ(Global("made").GetPointer(), created.GetPointer());
}

}  // namespace
