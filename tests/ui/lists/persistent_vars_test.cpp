// The persistent UI variables: the store's file, the import of the older
// record, saving on the timer and on request, binding variables, the
// table's life apart from its store, and the screen's set-up.
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/imodel.h"
#include "basic/memory.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "script/bindings/lua_imp.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/expressions/value_stream.h"
#include "ui/description/kvui_namespace.h"
#include "ui/lists/persist/persistent_save_timer.h"
#include "ui/lists/persist/persistent_table_object.h"
#include "ui/lists/persist/persistent_vars.h"
#include "ui/lists/persist/persistent_vars_setup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace persistent_vars_test {
namespace {

using BYTES = std::vector<uint8_t>;

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

// Saved-state files in memory, by name (".sav" appended).
class MEMORY_PERSISTENCE : public IPERSISTENCYMANAGER {
public:
    // Keyed by the full name including the extension. Tests fill and read it directly to set up a
    // saved state or to compare bytes.
    std::map<std::string, BYTES> files;
    int loads = 0;
    int saves = 0;
    // When set, SaveName() reports failure and leaves the stored file as it was.
    bool refuse = false;

    int SaveName(const CSTRING& name, const void* data, uint32_t size, int32_t, uint32_t, int32_t,
                 bool addExtension) override {
        // Counted before the refusal, so the number is of attempts, not of files written.
        ++saves;
        if (refuse) return 0;
        const auto* bytes = static_cast<const uint8_t*>(data);
        files[Key(name, addExtension)] = BYTES(bytes, bytes + size);
        return 1;
    }
    // The outputs are cleared first, so a missing file leaves null and 0. The caller gets a block
    // from AllocMemory() and has to free it.
    int LoadName(const CSTRING& name, void** data, uint32_t* size, int32_t, uint32_t, bool addExtension) override {
        ++loads;
        *data = nullptr;
        *size = 0;
        const auto found = files.find(Key(name, addExtension));
        if (found == files.end()) return 0;
        *data = AllocMemory(found->second.size());
        // An empty vector may have a null data pointer, so the copy is skipped for it. The file
        // still counts as found, with size 0, which is how the "empty" case differs from a first
        // start.
        if (!found->second.empty()) std::memcpy(*data, found->second.data(), found->second.size());
        *size = static_cast<uint32_t>(found->second.size());
        return 1;
    }
    // The remaining calls do nothing and mostly answer failure or null, because these tests
    // exchange files through SaveName() and LoadName().
    int SaveFile(const CSTRING&, const WSTRING&, const void*, uint32_t, int32_t, uint32_t, int32_t) override {
        return 0;
    }
    int Save(const CSTRING&, const CSTRING&, const void*, uint32_t, int32_t, uint32_t, int32_t) override { return 0; }
    int Load(const CSTRING&, const CSTRING&, void**, uint32_t*, int32_t, uint32_t) override { return 0; }
    int LoadFile(const CSTRING&, const WSTRING&, void**, uint32_t*, int32_t, uint32_t) override { return 0; }
    int Delete(const CSTRING&, const CSTRING&, bool) override { return 0; }
    int DeleteFile(const CSTRING&, const WSTRING&) override { return 0; }
    int DeleteName(const CSTRING&, bool) override { return 0; }
    int Query() override { return 0; }
    intptr_t Pass(intptr_t value) override { return value; }
    FILE_STREAM* OpenStreamHere(const WSTRING&, int32_t, uint32_t, int32_t) override { return nullptr; }
    FILE_STREAM* OpenStream(const CSTRING&, const WSTRING&, int32_t, uint32_t, int32_t) override { return nullptr; }
    void RestartLazyWriter() override {}

    // "persistent_vars" with the extension asked for becomes "persistent_vars.sav", the key the
    // tests use.
    static std::string Key(const CSTRING& name, bool addExtension) {
        return std::string(name.GetText()) + (addExtension ? ".sav" : "");
    }
};

// Timers that fire when the test says so.
class MANUAL_TIMERS : public SAVE_TIMER_HOST, public CALLBACK_OWNER {
public:
    // One slot for each AddTimer() call. A slot with an empty callback is a cancelled timer.
    struct TIMER {
        std::unique_ptr<TIMER_CALLBACK> callback;
        uint32_t period;
        uint32_t flags;
    };
    // Cancelled slots stay in place because the cookies are positions in this vector. It may be
    // cleared only when no holder is left, or a later release would index past the end.
    std::vector<TIMER> timers;

    CALLBACK_HOLDER AddTimer(std::unique_ptr<TIMER_CALLBACK> callback, uint32_t periodMs, uint32_t flags) override {
        timers.push_back({std::move(callback), periodMs, flags});
        // The cookie is the position plus one: the first timer gets 1 for slot 0, so no cookie is
        // a null pointer. ReleaseHolder() takes the one off again.
        return CALLBACK_HOLDER(this, reinterpret_cast<void*>(timers.size()));
    }
    void ReleaseHolder(CALLBACK_HOLDER* holder, int) override {
        timers[reinterpret_cast<size_t>(holder->cookie) - 1].callback.reset();
    }
    // One period of every live timer.
    void Tick() {
        const TIMER_PAYLOAD payload{0, 1, nullptr};
        // The callbacks run while the vector is being walked, so none of them may add a timer
        // here; growing the vector would invalidate the loop.
        for (TIMER& timer : timers) {
            if (timer.callback) timer.callback->Invoke(&payload);
        }
    }
    // The size of the vector also counts cancelled timers, so tests that check cancelling ask this
    // instead.
    int Live() const {
        int live = 0;
        for (const TIMER& timer : timers) live += timer.callback ? 1 : 0;
        return live;
    }
};

// The bytes of a saved store: version, then a table of the entries given
// as {key, int value}.
BYTES SavedFile(uint32_t version, uint32_t classCode, const std::vector<std::pair<const char*, int32_t>>& entries) {
    // Numbers are written low byte first. Version 1 becomes 01 then 01 00 00 00, and class code
    // 0x504454 becomes 10 then 54 44 50. Tests pass another version or class code to make files
    // that must be turned down.
    BYTES bytes = {0x01, uint8_t(version), uint8_t(version >> 8), uint8_t(version >> 16), uint8_t(version >> 24),
                   0x10, uint8_t(classCode), uint8_t(classCode >> 8), uint8_t(classCode >> 16)};
    const uint32_t count = static_cast<uint32_t>(entries.size());
    // Only the two low bytes of the count are filled in, which limits the helper to 65535 entries.
    bytes.insert(bytes.end(), {uint8_t(count), uint8_t(count >> 8), 0, 0});
    for (const auto& entry : entries) {
        bytes.push_back(0x0D);
        // The key is copied with its terminating zero, hence the plus one. The entry {"a", 1}
        // comes out as 0D 61 00 01 01 00 00 00.
        bytes.insert(bytes.end(), entry.first, entry.first + std::strlen(entry.first) + 1);
        // Made unsigned so that the shifts are plain bit moves for negative values too: -2 gives
        // FE FF FF FF.
        const uint32_t value = static_cast<uint32_t>(entry.second);
        bytes.insert(bytes.end(),
                     {0x01, uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
    }
    return bytes;
}

// Puts the type in front of the value, so a comparison fails when a number comes back with the
// right value but as another type.
std::string Describe(const VARIANT& value) {
    switch (value.GetType()) {
    case VT_NIL:
        return "nil";
    case VT_INT:
        return "int:" + std::to_string(value.GetInt());
    case VT_INT64: {
        char text[32];
        // All sixteen digits are printed so that swapped halves would show: high word 1 and low
        // word 2 read 0000000100000002.
        std::snprintf(text, sizeof text, "int64:%016llX", static_cast<unsigned long long>(value.AsInt64()));
        return text;
    }
    case VT_DOUBLE:
        return "double:" + std::to_string(value.AsDouble());
    case VT_TEXT:
        return std::string("text:") + value.GetText();
    case VT_WTEXT: {
        std::string text = "wtext:";
        // Each unit is cut to one byte, so this is good for plain ASCII text only.
        for (const char16_t* unit = value.GetWText(); *unit; ++unit) text.push_back(static_cast<char>(*unit));
        return text;
    }
    case VT_OPERATOR:
        return "op:" + std::to_string(value.GetPayload());
    case VT_LIST: {
        std::string text = "list[";
        const VARIANT_LIST* list = value.GetList();
        // Elements are described by the same function, so nested lists work. An int 3 followed by
        // no value gives "list[int:3,nil]".
        for (uint32_t i = 0; i < list->count; ++i) text += (i ? "," : "") + Describe(list->GetItems()[i]);
        return text + "]";
    }
    case VT_OBJECT:
        return "object";
    default:
        return "type " + std::to_string(value.GetType());
    }
}

// Holds the files and timers across several stores, which lets a test end one store and start the
// next on what the first one wrote.
class PersistentVarsTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The store goes first, since its end may still save and has to let go of the variables
        // bound to it. The test's references to the variables are dropped after that.
        store_.reset();
        for (UI_VARIABLE* variable : variables_) variable->Release();
    }

    PERSISTENT_VARS& Store(int32_t interval = 60) {
        // The new store is constructed before the assignment destroys the old one. The old one's
        // closing save still comes before the return, so a Load() on the result reads what it
        // wrote.
        store_ = std::make_unique<PERSISTENT_VARS>(&files_, &timers_, interval);
        return *store_;
    }
    UI_VARIABLE* Variable(const char* name, int32_t value) {
        VARIANT initial;
        initial.SetInt(value);
        UI_VARIABLE* variable = UI_VARIABLE::Create(initial);
        variable->SetNameAtom(Atom(name));
        // The reference from Create() is kept here until TearDown(), so tests may go on changing a
        // variable after its table or store is gone.
        variables_.push_back(variable);
        return variable;
    }
    // The value stored under the path in the store's table.
    std::string Stored(const std::vector<const char*>& path, const char* name) {
        // Walks nested tables by name from the root. "no table" means a step of the path was
        // missing or was no table, "absent" that the last table has no such entry.
        PERSISTENT_TABLE_OBJECT* table = store_->GetTable();
        for (const char* step : path) table = table ? table->GetTable(Atom(step)) : nullptr;
        if (table == nullptr) return "no table";
        VARIANT value;
        if (!table->GetProperty(Atom(name), value)) return "absent";
        const std::string text = Describe(value);
        value.Clear();
        return text;
    }
    // Calls the method the way a script would: arguments on the stack, one result left on top. The
    // result is 1 when a file was written and 0 when not.
    int32_t CallSave(PERSISTENT_TABLE_OBJECT* table, const std::vector<int32_t>& arguments) {
        VARIANT_ARRAY stack;
        for (int32_t argument : arguments) stack.AddEmpty()->SetInt(argument);
        CALL_ARGS frame(&stack, 0, static_cast<int32_t>(arguments.size()), -1);
        EXPECT_EQ(table->CallMethod(Atom("save"), frame), 1);
        return stack.GetCount() > 0 ? stack[stack.GetCount() - 1].GetInt() : -1;
    }

    // The store keeps pointers to the files and timers, so they are declared before it and
    // destroyed after it.
    MEMORY_PERSISTENCE files_;
    MANUAL_TIMERS timers_;
    std::unique_ptr<PERSISTENT_VARS> store_;
    std::vector<UI_VARIABLE*> variables_;
};

// Goes through one full round: a first start, two bound variables, a save by the timer, and a
// second store reading the same file.
TEST_F(PersistentVarsTest, TheFileHoldsTheVersionAndTheTableAndReadsBack) {
    PERSISTENT_VARS& store = Store();
    EXPECT_FALSE(store.Load());   // first start: nothing saved, nothing imported
    ASSERT_NE(store.GetTable(), nullptr);
    EXPECT_TRUE(store.IsDirty());
    ASSERT_TRUE(store.Bind({Atom("menu")}, Atom("speed"), Variable("speed", 5)));
    ASSERT_TRUE(store.Bind({}, Atom("name"), Variable("name", 0)));
    // The variable began as an int. The file has to hold the type it has at the time of saving,
    // and the bytes of the text have to come back unchanged.
    variables_.back()->GetValue().SetString("caf\xC3\xA9");
    EXPECT_EQ(files_.saves, 0);
    timers_.Tick();   // the first period writes the first file
    EXPECT_EQ(files_.saves, 1);
    EXPECT_FALSE(store.IsDirty());
    const BYTES& file = files_.files["persistent_vars.sav"];
    const BYTES head = {0x01, 1, 0, 0, 0, 0x10, 0x54, 0x44, 0x50};
    ASSERT_GE(file.size(), head.size());
    // The fixed start of the file: version 1 in five bytes, then the class code of the table in
    // four. The entry count follows.
    EXPECT_EQ(BYTES(file.begin(), file.begin() + 9), head);

    PERSISTENT_VARS& next = Store();
    EXPECT_TRUE(next.Load());
    EXPECT_FALSE(next.IsDirty());
    EXPECT_EQ(Stored({"menu"}, "speed"), "int:5");
    EXPECT_EQ(Stored({}, "name"), "text:caf\xC3\xA9");
    // A variable of the same place and name takes the stored value and
    // becomes the entry.
    UI_VARIABLE* speed = Variable("speed", 0);
    ASSERT_TRUE(next.Bind({Atom("menu")}, Atom("speed"), speed));
    // The stored 5 wins over the 0 the variable was created with.
    EXPECT_EQ(speed->GetValue().GetInt(), 5);
    EXPECT_EQ(next.GetTable()->GetTable(Atom("menu"))->GetVariable(Atom("speed")), speed);
    // One timer for each store. The first start got one too, although its Load() answered false,
    // and its cancelled slot is still counted.
    ASSERT_EQ(timers_.timers.size(), 2u);
}

// A file that is present but unreadable is not treated as a first start: there is no table, no
// timer and no save, so the bytes on disk survive for a program that can read them.
TEST_F(PersistentVarsTest, AFileThatDoesNotReadDisablesTheStoreAndStaysUntouched) {
    struct CASE {
        const char* name;
        BYTES bytes;
    };
    BYTES cut = SavedFile(1, 0x504454, {{"a", 1}});
    // Takes the last of the four value bytes, so the file ends inside its only entry.
    cut.pop_back();
    BYTES deep;
    for (int i = 0; i < 100; ++i) {
        // One table header with count 1 and the key "x". The next round's header is then the value
        // of that key, which nests the tables a hundred deep.
        deep.insert(deep.end(), {0x10, 0x54, 0x44, 0x50, 1, 0, 0, 0, 0x0D, 'x', 0});
    }
    // The version belongs once at the very front, so it is added after the loop.
    deep.insert(deep.begin(), {0x01, 1, 0, 0, 0});
    // In each case the file exists, so Load() fails on the contents. The empty one is found as
    // well, with size 0.
    const std::vector<CASE> cases = {
        {"version 2", SavedFile(2, 0x504454, {{"a", 1}})},
        {"another class", SavedFile(1, 0x4C4653, {{"a", 1}})},
        {"cut off", cut},
        {"no version", {0x03, 'x', 0}},
        {"empty", {}},
        {"nested too deep", deep},
    };
    for (const CASE& c : cases) {
        files_.files.clear();
        files_.files["persistent_vars.sav"] = c.bytes;
        files_.saves = 0;
        timers_.timers.clear();
        PERSISTENT_VARS& store = Store();
        EXPECT_FALSE(store.Load()) << c.name;
        EXPECT_EQ(store.GetTable(), nullptr) << c.name;
        EXPECT_FALSE(store.Bind({}, Atom("a"), Variable("a", 7))) << c.name;
        // Even a forced save is turned down, as there is no table to write.
        EXPECT_FALSE(store.Save(true)) << c.name;
        EXPECT_TRUE(timers_.timers.empty()) << c.name;
        // Ended before the counts are checked, so that a save made by the store's end would be
        // noticed too.
        store_.reset();
        EXPECT_EQ(files_.saves, 0) << c.name;
        EXPECT_EQ(files_.files["persistent_vars.sav"], c.bytes) << c.name;
    }
}

TEST_F(PersistentVarsTest, TheOlderRecordIsImportedOnce) {
    // Each record is a name length, the name, a type byte and the value; a name length of 0 ends
    // the data. Numbers have their low byte first. The value of "f" is 16.16 fixed point: 00 80 01
    // 00 is 0x00018000, and 98304 / 65536 is 1.5.
    const BYTES legacy = {
        2, 'b', 'g', 2, 0x01, 0, 0, 0, 0x02, 0, 0, 0,   // 64-bit, high word first
        1, 'f', 5, 0x00, 0x80, 0x01, 0x00,               // 1.5
        1, 'i', 1, 0xFE, 0xFF, 0xFF, 0xFF,               // -2
        1, 't', 3, 2, 'o', 'k',                          // narrow text
        1, 'w', 4, 2, 'h', 0, 'i', 0,                    // wide text
        1, 'o', 10, 7, 0, 0, 0,                          // operator
        1, 'l', 11, 2, 0, 0, 0, 1, 3, 0, 0, 0, 0,        // list of an int and no value
        1, 'n', 0,                                       // no value: skipped
        0,                                               // the end
        1, 'z', 1, 9, 0, 0, 0,                           // after the end
    };
    files_.files["PERMANENT_V1.sav"] = legacy;
    PERSISTENT_VARS& store = Store();
    // True although the current file does not exist: an import counts as a load. The store is
    // dirty because the imported values are not yet in the current format.
    EXPECT_TRUE(store.Load());
    EXPECT_TRUE(store.IsDirty());
    struct EXPECTED {
        const char* name;
        std::string value;
    };
    // "n" is missing because its record has no value, "z" because it stands after the end mark.
    const std::vector<EXPECTED> expected = {
        {"bg", "int64:0000000100000002"}, {"f", "double:1.500000"}, {"i", "int:-2"},
        {"t", "text:ok"},                 {"w", "wtext:hi"},        {"o", "op:7"},
        {"l", "list[int:3,nil]"},         {"n", "absent"},          {"z", "absent"},
    };
    for (const EXPECTED& e : expected) EXPECT_EQ(Stored({}, e.name), e.value) << e.name;
    // The old record stays; the next save writes the current file.
    EXPECT_TRUE(timers_.Live() == 1);
    timers_.Tick();
    EXPECT_EQ(files_.files.count("persistent_vars.sav"), 1u);
    // The import reads the old record without changing it.
    EXPECT_EQ(files_.files["PERMANENT_V1.sav"], legacy);
}

// Unlike a broken current file, a broken old record does not disable the store: Load() still
// succeeds with the records before the cut.
TEST_F(PersistentVarsTest, AnOlderRecordCutOffEndsTheImportWithoutAPartialValue) {
    struct CASE {
        const char* name;
        BYTES bytes;
        std::vector<std::string> stored;   // "a", then "b"
    };
    // Every case starts with the complete record a = 1, which must survive. The cut then falls in
    // the name, the type or the value of "b". In "list element cut" the first element is whole and
    // the second is not, and the whole list is dropped. In "no end record" only the end mark is
    // missing, so "b" is kept.
    const std::vector<CASE> cases = {
        {"name cut", {1, 'a', 1, 1, 0, 0, 0, 5, 'b', 'b'}, {"int:1", "absent"}},
        {"int cut", {1, 'a', 1, 1, 0, 0, 0, 1, 'b', 1, 2, 0}, {"int:1", "absent"}},
        {"64-bit cut", {1, 'a', 1, 1, 0, 0, 0, 1, 'b', 2, 1, 0, 0, 0, 2}, {"int:1", "absent"}},
        {"text longer than the data", {1, 'a', 1, 1, 0, 0, 0, 1, 'b', 3, 200, 'x'}, {"int:1", "absent"}},
        {"wide text cut", {1, 'a', 1, 1, 0, 0, 0, 1, 'b', 4, 2, 'x', 0, 'y'}, {"int:1", "absent"}},
        {"list count larger than the data", {1, 'a', 1, 1, 0, 0, 0, 1, 'b', 11, 0xFF, 0xFF, 0xFF, 0xFF, 1},
         {"int:1", "absent"}},
        {"list element cut", {1, 'a', 1, 1, 0, 0, 0, 1, 'b', 11, 2, 0, 0, 0, 1, 4, 0, 0, 0, 1, 5},
         {"int:1", "absent"}},
        {"no end record", {1, 'a', 1, 1, 0, 0, 0, 1, 'b', 1, 2, 0, 0, 0}, {"int:1", "int:2"}},
        {"type missing", {1, 'a', 1, 1, 0, 0, 0, 1, 'b'}, {"int:1", "absent"}},
    };
    for (const CASE& c : cases) {
        store_.reset();   // its last save would be read instead
        files_.files.clear();
        files_.files["PERMANENT_V1.sav"] = c.bytes;
        PERSISTENT_VARS& store = Store();
        // The cut does not show in the result; only the missing "b" tells of it.
        EXPECT_TRUE(store.Load()) << c.name;
        EXPECT_EQ(Stored({}, "a"), c.stored[0]) << c.name;
        EXPECT_EQ(Stored({}, "b"), c.stored[1]) << c.name;
    }
}

// First checks how the interval becomes a timer period, then follows one store through changes, a
// refused save and its end, counting the save attempts.
TEST_F(PersistentVarsTest, TheTimerSavesChangesOnceAndRetriesRefusedSaves) {
    struct PERIOD {
        int32_t seconds;
        uint32_t period;
    };
    // Seconds become milliseconds, held between 1000 and 2147483000. 2147483 seconds is the
    // largest that fits a signed 32-bit count of milliseconds; 2147484 would give 2147484000,
    // above 2147483647, and is brought down to the limit.
    const std::vector<PERIOD> periods = {{5, 5000}, {60, 60000}, {0, 1000}, {-4, 1000}, {2147483, 2147483000u},
                                         {2147484, 2147483000u}, {0x7FFFFFFF, 2147483000u}};
    for (const PERIOD& p : periods) {
        timers_.timers.clear();
        // The result is not checked because it differs: the first round is a first start, and the
        // later ones read the file that the store before them wrote at its end.
        Store(p.seconds).Load();
        ASSERT_EQ(timers_.timers.size(), 1u) << p.seconds;
        EXPECT_EQ(timers_.timers[0].period, p.period) << p.seconds;
        EXPECT_EQ(timers_.timers[0].flags, 35u) << p.seconds;
        store_.reset();
        EXPECT_EQ(timers_.Live(), 0) << p.seconds;   // cancelled with the store
    }

    // Replaces the file left by the loop with an empty table, so the next store loads clean.
    files_.files["persistent_vars.sav"] = SavedFile(1, 0x504454, {});
    PERSISTENT_VARS& store = Store(5);
    ASSERT_TRUE(store.Load());
    UI_VARIABLE* speed = Variable("speed", 1);
    ASSERT_TRUE(store.Bind({}, Atom("speed"), speed));
    // Binding a name the file does not have adds an entry but does not count as a change.
    EXPECT_FALSE(store.IsDirty());
    files_.saves = 0;
    // Two changes within one period lead to a single save with the last value.
    speed->GetValue().SetInt(2);
    speed->GetValue().SetInt(3);
    EXPECT_TRUE(store.IsDirty());
    EXPECT_EQ(files_.saves, 0);   // nothing written at once
    timers_.Tick();
    EXPECT_EQ(files_.saves, 1);
    EXPECT_FALSE(store.IsDirty());
    timers_.Tick();
    EXPECT_EQ(files_.saves, 1);   // nothing changed

    // A refused save stays dirty and is tried again.
    files_.refuse = true;
    speed->GetValue().SetInt(4);
    timers_.Tick();
    // Two attempts, of which the second was refused.
    EXPECT_EQ(files_.saves, 2);
    EXPECT_TRUE(store.IsDirty());
    files_.refuse = false;
    timers_.Tick();
    EXPECT_EQ(files_.saves, 3);
    EXPECT_FALSE(store.IsDirty());
    // A second store reads the file back while the first is still open. It has no timers and stays
    // clean, so its own end adds nothing to the count.
    PERSISTENT_VARS check(&files_, nullptr, 60);
    ASSERT_TRUE(check.Load());
    VARIANT saved;
    check.GetTable()->GetProperty(Atom("speed"), saved);
    EXPECT_EQ(saved.GetInt(), 4);

    // The end saves what changed since.
    speed->GetValue().SetInt(5);
    // No tick comes between the change and this, so the fourth save is the work of the store's
    // end.
    store_.reset();
    EXPECT_EQ(files_.saves, 4);
}

// The steps run in order on one store, and `saves` is the running total. An argument of 0 counts
// as none; 1 writes even when nothing changed.
TEST_F(PersistentVarsTest, ScriptsSaveWhenDirtyOrWhenForced) {
    PERSISTENT_VARS& store = Store();
    store.Load();
    PERSISTENT_TABLE_OBJECT* table = store.GetTable();
    struct STEP {
        const char* name;
        bool change;
        std::vector<int32_t> arguments;
        int32_t result;
        int saves;
    };
    const std::vector<STEP> steps = {
        {"dirty after the first start", false, {}, 1, 1},
        {"clean", false, {}, 0, 1},
        {"clean, 0", false, {0}, 0, 1},
        {"forced", false, {1}, 1, 2},
        {"changed", true, {}, 1, 3},
    };
    UI_VARIABLE* speed = Variable("speed", 1);
    ASSERT_TRUE(store.Bind({}, Atom("speed"), speed));
    // Set to zero after the binding, so that the table of steps counts from its first call.
    files_.saves = 0;
    for (const STEP& step : steps) {
        // A new value is needed to make the store dirty, so the variable goes up by one.
        if (step.change) speed->GetValue().SetInt(speed->GetValue().GetInt() + 1);
        EXPECT_EQ(CallSave(table, step.arguments), step.result) << step.name;
        EXPECT_EQ(files_.saves, step.saves) << step.name;
    }
}

// Scripts call "save" on the table as a method: the name is a fixed word
// of the UI, known before any script asks for it (a script's member lookup
// makes no new names). Forced, it writes; unforced, only a dirty store.
TEST_F(PersistentVarsTest, ScriptsCallSaveOnTheTable) {
    // Ties the word to its fixed number, so a shift in the list of fixed words shows up here.
    EXPECT_STREQ(GetGlobalAtomTable()->GetName(872), "save");
    PERSISTENT_VARS& store = Store();
    store.Load();
    LUA_IMP host;
    lua_State* L = host.GetState();
    LuaObject table;
    host.GetVarClass()->WrapObject(table, store.GetTable(), false, true);
    table.Push();
    LuaSetField(L, LUA_GLOBALS_INDEX, "persistent");
    files_.saves = 0;
    // The three calls run from left to right. The first writes, the second finds the store clean,
    // and the third writes because it is forced: results 1, 0, 1 and two saves.
    const std::string source = "return persistent:save(1), persistent:save(), persistent:save(1)";
    ASSERT_EQ(LuaLoadBuffer(L, source.data(), source.size(), "=t"), 0);
    ASSERT_EQ(LuaPCall(L, 0, LUA_ALL_RESULTS, 0), 0) << LuaToLString(L, -1, nullptr);
    // The chunk's results are all that is on the stack, so positions 1 to 3 below are the three
    // calls in order.
    ASSERT_EQ(LuaGetTop(L), 3);
    EXPECT_EQ(LuaToNumber(L, 1), 1) << "forced";
    EXPECT_EQ(LuaToNumber(L, 2), 0) << "clean";
    EXPECT_EQ(LuaToNumber(L, 3), 1) << "forced again";
    LuaSetTop(L, 0);
    EXPECT_EQ(files_.saves, 2);
}

// A name has room for one variable. A refused one keeps its own value and has no effect on the
// store, while writing through the table reaches the variable that was bound.
TEST_F(PersistentVarsTest, BindingTakesOneVariablePerNameAndAssignsThroughTheTable) {
    // "speed" is there to be taken over by a variable. "menu" is an int, so it cannot serve as a
    // nested table.
    files_.files["persistent_vars.sav"] = SavedFile(1, 0x504454, {{"speed", 9}, {"menu", 3}});
    PERSISTENT_VARS& store = Store();
    ASSERT_TRUE(store.Load());
    UI_VARIABLE* first = Variable("speed", 0);
    UI_VARIABLE* second = Variable("speed", 0);
    EXPECT_TRUE(store.Bind({}, Atom("speed"), first));
    EXPECT_EQ(first->GetValue().GetInt(), 9);
    EXPECT_FALSE(store.Bind({}, Atom("speed"), second));
    EXPECT_FALSE(store.Bind({Atom("menu")}, Atom("x"), Variable("x", 0)));   // a value, not a table
    EXPECT_FALSE(store.Bind({}, Atom("other"), nullptr));
    // The second variable was refused, so its change must leave the store clean; the same step on
    // the first one makes it dirty.
    second->GetValue().SetInt(11);
    EXPECT_FALSE(store.IsDirty());
    first->GetValue().SetInt(12);
    EXPECT_TRUE(store.IsDirty());

    // Writing through the table assigns the variable; other names are
    // ignored but handled.
    VARIANT value;
    value.SetInt(21);
    PERSISTENT_TABLE_OBJECT* table = store.GetTable();
    EXPECT_TRUE(table->SetProperty(Atom("speed"), value));
    EXPECT_EQ(first->GetValue().GetInt(), 21);
    // True means the write was handled, not that it was stored. The name gets no entry.
    EXPECT_TRUE(table->SetProperty(Atom("unknown"), value));
    EXPECT_EQ(Stored({}, "unknown"), "absent");
    // "menu" has an entry but no variable behind it, so the loaded 3 stays.
    EXPECT_TRUE(table->SetProperty(Atom("menu"), value));
    EXPECT_EQ(Stored({}, "menu"), "int:3");
    VARIANT self;
    // This key is answered with the address of the table itself and not with an entry.
    EXPECT_TRUE(table->GetProperty(PERSISTENT_TABLE_OBJECT::TYPE_QUERY, self));
    EXPECT_EQ(self.GetPayload(), reinterpret_cast<uintptr_t>(table));
}

// Variables may outlive the tables and the store they were bound to. Each part ends one of these
// and then changes a variable that had been bound there.
TEST_F(PersistentVarsTest, GoneTablesAndGoneStoresForgetTheirVariables) {
    PERSISTENT_VARS& store = Store();
    store.Load();
    UI_VARIABLE* nestedVariable = Variable("volume", 1);
    UI_VARIABLE* rootVariable = Variable("speed", 1);
    ASSERT_TRUE(store.Bind({Atom("menu")}, Atom("volume"), nestedVariable));
    ASSERT_TRUE(store.Bind({}, Atom("speed"), rootVariable));
    // Leaves the store clean, so that the check after the removal can tell whether the nested
    // variable still reaches it.
    ASSERT_TRUE(store.Save(true));

    // The nested table dies when taken out: its variable marks nothing.
    VARIANT_ARRAY stack;
    stack.AddEmpty()->SetAtom(Atom("menu"));
    CALL_ARGS frame(&stack, 0, 1, -1);
    EXPECT_EQ(store.GetTable()->CallMethod(ATOM_REMOVE, frame), 1);
    // Frees what the call left on the stack, so the test keeps no reference to the removed table
    // when the variable changes.
    stack.Free();
    nestedVariable->GetValue().SetInt(2);
    EXPECT_FALSE(store.IsDirty());

    // A variable taken out of the table is still left by the store's end.
    UI_VARIABLE* outside = Variable("outside", 1);
    ASSERT_TRUE(store.Bind({}, Atom("outside"), outside));
    stack.AddEmpty()->SetAtom(Atom("outside"));
    CALL_ARGS takeOut(&stack, 0, 1, -1);
    EXPECT_EQ(store.GetTable()->CallMethod(ATOM_REMOVE, takeOut), 1);
    stack.Free();

    // A script keeps the table after the store is gone.
    PERSISTENT_TABLE_OBJECT* kept = store.GetTable();
    // The store's end would otherwise take the table with it, and the calls on it below would use
    // a dead object.
    kept->AddRef();
    store_.reset();
    rootVariable->GetValue().SetInt(3);
    // With no store behind it the table answers 0 even for a forced save, instead of reaching for
    // the store that is gone.
    EXPECT_EQ(CallSave(kept, {1}), 0);
    EXPECT_EQ(kept->GetStorage(), nullptr);
    kept->Release();
    // These last changes have no expectation. They are here because a variable still tied to the
    // dead table or store would use freed memory at this point.
    rootVariable->GetValue().SetInt(4);
    outside->GetValue().SetInt(5);
}

// The table can be written by value only. A writer that stores references is turned down with -2,
// and an argument that is no writer at all gives -7.
TEST_F(PersistentVarsTest, SerializeRefusesReferenceWritersAndMissingWriters) {
    PERSISTENT_VARS& store = Store();
    store.Load();
    PERSISTENT_TABLE_OBJECT* table = store.GetTable();

    class REGISTRY : public VALUE_STREAM_REGISTRY {
    public:
        uint32_t HandleOf(const void*) override { return 1; }
        DYNAMIC_OBJECT* ObjectOf(uint32_t) override { return nullptr; }
    } registry;
    // A writer stores references only when it has both the mode and a registry. The second writer
    // has the mode alone and so counts as an ordinary one.
    VALUE_STREAM_WRITER_MODES references;
    references.registryMode = true;
    VALUE_STREAM_WRITER referencing(references, &registry);
    VALUE_STREAM_WRITER registryModeOnly(references, nullptr);
    VALUE_STREAM_WRITER plain;
    EXPECT_TRUE(referencing.WritesReferences());
    EXPECT_FALSE(registryModeOnly.WritesReferences());
    EXPECT_FALSE(plain.WritesReferences());

    struct CASE {
        const char* name;
        std::function<void(VARIANT_ARRAY&)> arguments;
        int32_t result;
    };
    // "unknown pointer" passes the address of a real object that is not a writer, so a raw pointer
    // is not accepted by its type alone.
    const std::vector<CASE> cases = {
        {"reference writer", [&](VARIANT_ARRAY& s) { s.AddEmpty()->SetRawPointer(&referencing); }, -2},
        {"no argument", [](VARIANT_ARRAY&) {}, -7},
        {"an int", [](VARIANT_ARRAY& s) { s.AddEmpty()->SetInt(1); }, -7},
        {"unknown pointer", [&](VARIANT_ARRAY& s) { s.AddEmpty()->SetRawPointer(&registry); }, -7},
        {"writer", [&](VARIANT_ARRAY& s) { s.AddEmpty()->SetRawPointer(&plain); }, 0},
    };
    for (const CASE& c : cases) {
        VARIANT_ARRAY stack;
        c.arguments(stack);
        CALL_ARGS frame(&stack, 0, stack.GetCount(), -1);
        EXPECT_EQ(table->CallMethod(ATOM_META_SERIALIZE, frame), c.result) << c.name;
    }
    const BIT_STREAM& written = plain.GetStream();
    const BYTES bytes(written.GetData(), written.GetData() + written.GetByteLength());
    // An empty table is its class code and a count of 0. The version in front of a saved file is
    // not part of this; the store adds it.
    EXPECT_EQ(bytes, BYTES({0x10, 0x54, 0x44, 0x50, 0, 0, 0, 0}));
}

// Setting an operator tells the viewers only when it changes the value, and the return value says
// which it was: 7 twice gives one update, then 8 gives the second.
TEST(PersistentValueOperations, SetOperatorAndEmptyLists) {
    VALUE_OBJECT* watched = UI_VARIABLE::Create(VARIANT());
    IMODEL* model = watched->GetModel();
    struct COUNTING_VIEWER : VIEWER {
        int updates = 0;
        void SetModel(IMODEL*) override {}
        IMODEL* GetModel() override { return nullptr; }
        int32_t GetModelKind() override { return 0; }
        void Update() override { ++updates; }
    } viewer;
    model->AddViewer(&viewer, false);
    EXPECT_TRUE(watched->GetValue().SetOperator(7));
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_FALSE(watched->GetValue().SetOperator(7));
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_TRUE(watched->GetValue().SetOperator(8));
    EXPECT_EQ(viewer.updates, 2);
    // The viewer is a local of this test, so it has to leave the model before either of them goes.
    model->RemoveViewer(&viewer);
    watched->Release();

    // Empty lists share one object: asking for length 0 twice gives the same pointer, so it
    // belongs to no single caller.
    EXPECT_EQ(VARIANT_LIST::Allocate(0), VARIANT_LIST::GetEmpty());
    EXPECT_EQ(VARIANT_LIST::Allocate(0), VARIANT_LIST::Allocate(0));
}

// Being published and being usable are separate: after a first start scripts do not find the
// table, but variables still bind and are saved at the end.
TEST_F(PersistentVarsTest, TheScreenPublishesTheTableOnlyWhenLoadingSucceeded) {
    struct CASE {
        const char* name;
        PERSISTENT_VARS_SETTINGS settings;
        bool savedBefore;
        bool published;
        int loads;
    };
    // The loads tell the path taken. A first start looks for the current file and then the older
    // record, so 2; a saved file is found at once, so 1; switched off, nothing is asked for.
    const std::vector<CASE> cases = {
        {"switched off", {false, 60}, true, false, 0},
        {"first start", {true, 60}, false, false, 2},
        {"saved before", {true, 60}, true, true, 1},
    };
    for (const CASE& c : cases) {
        files_.files.clear();
        if (c.savedBefore) files_.files["persistent_vars.sav"] = SavedFile(1, 0x504454, {{"speed", 4}});
        files_.loads = 0;
        files_.saves = 0;
        KVUI_NAMESPACE* global = new KVUI_NAMESPACE(nullptr);
        {
            // The storage lives in this inner block so that its end, and the save that may come
            // with it, is over before the counts are compared.
            std::unique_ptr<PERSISTENT_STORAGE> storage = CreatePersistentVars(global, c.settings, &files_, &timers_);
            DYNAMIC_OBJECT* published = global->FindChild(Atom("persistent"), false);
            EXPECT_EQ(published != nullptr, c.published) << c.name;
            if (published != nullptr) {
                VARIANT speed;
                published->GetProperty(Atom("speed"), speed);
                EXPECT_EQ(speed.GetInt(), 4) << c.name;
            }
            // Variables bind whether published or not (not when off).
            EXPECT_EQ(storage->Bind({}, Atom("speed"), Variable("speed", 1)), c.settings.enabled) << c.name;
            // Drops the test's reference to the namespace while the storage still exists, so the
            // storage ends after it at the closing brace.
            global->Release();
        }
        EXPECT_EQ(files_.loads, c.loads) << c.name;
        // The end writes the first start's file; off writes nothing.
        EXPECT_EQ(files_.saves, c.settings.enabled && !c.savedBefore ? 1 : 0) << c.name;
    }
}

}  // namespace
}  // namespace persistent_vars_test
