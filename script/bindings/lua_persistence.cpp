/*
 * Keeps a plain script table as the persistent data and lets scripts reach it through proxy
 * userdata, so that an assignment can be noticed and flagged. Indexing a proxy yields another
 * proxy, calling one yields the value behind it, and assigning through one writes straight into
 * the underlying table. Saving turns the table into a blob and hands it to the persistence
 * manager; loading runs the other way and refills the same table in place. The constructor needs
 * its order: manager and classes first, then handlers, root proxy, loading and the timer. Shutdown
 * saves before it lets go of what saving uses.
 */
#include "script/bindings/lua_persistence.h"

#include "basic/debug_logger.h"
#include "basic/memory.h"
#include "basic/outside_path.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ilua.h"

#include <cstring>
#include <initializer_list>
#include <new>

namespace {

const char kProxyText[] = "PERSISTENT object proxy (did you not forget () ?)";
const char kRootName[] = "_PERSISTENT_";
const char kProtectedField[] = "__metatable";

// Storing and loading both build their key here, so they agree on it: "_PERSISTENT_" becomes
// "Lua__PERSISTENT_", with two underscores.
CSTRING BlobKey(const CSTRING& name) {
    CSTRING key = CSTRING::ConstructLiteral("Lua_");
    key.AppendChars(name.GetText(), name.GetLength());
    return key;
}

// Pushes the value, or nil for a handle of no state or another.
void PushOn(lua_State* L, const LuaObject& value) {
    // Exactly one value is pushed on either branch, because callers address the table by its
    // distance from the top.
    if (value.GetState() == L) {
        value.Push();
    } else {
        LuaPushNil(L);
    }
}

// t[key] and t[key] = value with the handlers of t's metatable.
LuaObject GetWithHandlers(lua_State* L, const LuaObject& table, const LuaObject& key) {
    const int32_t top = LuaGetTop(L);
    PushOn(L, table);
    PushOn(L, key);
    LuaGetTable(L, -2);
    // The handle takes the value while it still lies on the stack; once the top is restored below,
    // the handle is what keeps it reachable.
    LuaObject value(LuaStackSlot::Top(L));
    LuaSetTop(L, top);
    return value;
}

void SetWithHandlers(lua_State* L, const LuaObject& table, const LuaObject& key, const LuaObject& value) {
    // An engine assignment under a nil key raises a script error, so such a call is dropped before
    // anything is pushed.
    if (key.IsNil()) return;
    const int32_t top = LuaGetTop(L);
    PushOn(L, table);
    PushOn(L, key);
    PushOn(L, value);
    LuaSetTable(L, -3);
    LuaSetTop(L, top);
}

// Texts compare up to their first zero character.
template <typename Unit>
bool SameText(const LuaObject& a, const LuaObject& b) {
    const Unit* x = static_cast<const Unit*>(a.GetStringData());
    const Unit* y = static_cast<const Unit*>(b.GetStringData());
    const size_t n = a.GetSize();
    const size_t m = b.GetSize();
    size_t i = 0;
    // The sizes bound the loop as well, so no unit past either end is read. For "ab" followed by a
    // zero and "x" (size 4) against "ab" (size 2), the loop stops at i = 2: the first ends at its
    // zero, the second at its size, and they are equal. Against "abc" it also stops at 2, but "c"
    // is still pending there, so they differ.
    for (; i < n && i < m && x[i] != 0 && y[i] != 0; ++i) {
        if (x[i] != y[i]) return false;
    }
    const bool xEnds = i == n || x[i] == 0;
    const bool yEnds = i == m || y[i] == 0;
    return xEnds && yEnds;
}

// Decides whether an assignment counts as a change. Types are compared first, so a string and a
// wide string of the same text differ, as do the number 1 and the string "1". Tables and userdata
// compare by address, not by content.
bool Differ(const LuaObject& a, const LuaObject& b) {
    if (a.GetType() != b.GetType()) return true;
    switch (a.GetType()) {
        case LUA_TAG_NIL: return false;
        case LUA_TAG_BOOLEAN: return (a.GetValue().value.boolean != 0) != (b.GetValue().value.boolean != 0);
        case LUA_TAG_NUMBER: return a.GetInteger() != b.GetInteger();
        case LUA_TAG_STRING: return !SameText<char>(a, b);
        case LUA_TAG_WSTRING: return !SameText<char16_t>(a, b);
        case LUA_TAG_LIGHTUSERDATA:
        case LUA_TAG_TABLE:
        case LUA_TAG_USERDATA: return a.GetPointer() != b.GetPointer();
        default: return true;  // functions and threads never equal
    }
}

// Removes every entry (raw) but those under the string keys kept.
void ClearTable(const LuaObject& table, std::initializer_list<const char*> kept) {
    // The keys are gathered first and removed in a second pass, so the walk does not step through
    // a table that is being changed. The handles keep the keys alive in between.
    std::vector<LuaObject> keys;
    for (LUA_TABLE_ITERATOR it(table); it.IsValid(); it.Next()) {
        const LuaObject& key = it.GetKey();
        bool keep = false;
        for (const char* name : kept) {
            keep = keep || (key.IsString() && std::strcmp(static_cast<const char*>(key.GetStringData()), name) == 0);
        }
        if (!keep) keys.push_back(key);
    }
    const LuaObject nil(table.GetState());
    for (const LuaObject& key : keys) table.RawSet(key, nil);
}

// "__gc" of both proxy classes: releases the handles of the collected
// proxy. Anything but one proxy userdata is left alone.
int CollectProxy(lua_State* L) {
    if (LuaGetTop(L) != 1) return 0;
    const LuaObject self(LuaStackSlot::Make(L, 1));
    LuaSetTop(L, 0);
    void* object = LUA_CLASS::InstanceObject(self);
    const char* payload = static_cast<const char*>(self.GetPointer());
    const char* start = static_cast<const char*>(object);
    // The whole proxy must lie inside the payload, at least one pointer past its start, before the
    // mark is read. In a smaller userdata the mark would lie outside the allocation.
    if (object == nullptr || start < payload + sizeof(void*) ||
        start + sizeof(LUA_PERSISTENT_PROXY) > payload + self.GetSize()) {
        return 0;
    }
    auto* record = static_cast<PERSISTENCE_OBJECT_RECORD*>(object);
    if (record->mark == PERSISTENCE_OBJECT_RECORD::kMark) PERSISTENCE_OBJECT_RECORD::Destruct(record);
    return 0;
}

void PushBoolean(lua_State* L, LuaObjectVector& results, bool truth) {
    LuaObject result;
    result.SetBoolean(L, truth);
    results.push_back(result);
}

}  // namespace

PERSISTENCE_OBJECT_RECORD* PERSISTENCE_OBJECT_RECORD::Destruct(PERSISTENCE_OBJECT_RECORD* record) {
    if (record == nullptr) return nullptr;
    record->third.Detach();
    record->second.Detach();
    record->first.Detach();
    return record;
}

// Once a value other than nil has been read it is kept, so a later assignment to parent[key] by
// another route does not show in this proxy. A root proxy has no parent table and answers what it
// was made with.
const LuaObject& LUA_PERSISTENT_PROXY::GetValue(lua_State* L) {
    if (third.IsNil() && first.IsTable()) third = GetWithHandlers(L, first, second);
    return third;
}

// Builds missing levels on the way down. With no entry "a", reading PERSISTENT.a.b makes a proxy
// for "a" holding nil; indexing that one stores an empty table as "a", while "b" stays absent. The
// changed flag is not touched by this. A value such as the number 7 is left alone and gives false.
bool LUA_PERSISTENT_PROXY::EnsureTable(lua_State* L) {
    if (GetValue(L).IsNil() && first.IsTable() && !second.IsNil()) {
        third.SetNewTable(L, 0, 0);
        SetWithHandlers(L, first, second, third);
    }
    return third.IsTable();
}

LUA_PERSISTENT_PROXY_CLASS::LUA_PERSISTENT_PROXY_CLASS(ILUA* host) : LUA_CLASS(host) {
    metatable_.SetCFunctionField("__gc", &CollectProxy);
    // Scripts get false for the metatable: one that took "__gc" away would
    // leave the handles of collected proxies linked in freed memory.
    LuaObject name;
    name.SetString(GetState(), kProtectedField);
    LuaObject hidden;
    hidden.SetBoolean(GetState(), 0);
    metatable_.RawSet(name, hidden);
}

LUA_PERSISTENT_PROXY_CLASS::~LUA_PERSISTENT_PROXY_CLASS() {
    // Proxies that scripts still hold outlive the class: their operations
    // go with it, only the release of their handles stays, still hidden.
    ClearTable(metatable_, {"__gc", kProtectedField});
}

LuaObject LUA_PERSISTENT_PROXY_CLASS::NewProxy(const LuaObject& parent, const LuaObject& key,
                                               const LuaObject& value) {
    std::pair<void*, LuaObject> instance = NewInstance(sizeof(LUA_PERSISTENT_PROXY));
    // The handles are constructed inside userdata memory, where no destructor will run; "__gc"
    // detaches them instead. Until then they keep parent, key and value reachable, so a proxy that
    // a script holds also holds its table.
    auto* proxy = new (instance.first) LUA_PERSISTENT_PROXY();
    proxy->first = parent;
    proxy->second = key;
    proxy->third = value;
    return instance.second;
}

LUA_PERSISTENT_PROXY* LUA_PERSISTENT_PROXY_CLASS::AsProxy(const LuaObject& value) const {
    return IsOwnInstance(value) ? static_cast<LUA_PERSISTENT_PROXY*>(InstanceObject(value)) : nullptr;
}

LUA_PERSISTENCE::LUA_PERSISTENCE(ILUA* host) : host_(host) {
    lua_State* L = host_->GetState();
    manager_.Acquire();
    proxyClass_.reset(new LUA_PERSISTENT_PROXY_CLASS(host_));
    defaultsClass_.reset(new LUA_PERSISTENT_PROXY_CLASS(host_));

    const LuaObject globals = LuaObject::Globals(L);
    const LuaObject persistence = globals.CreateTableField("PERSISTENCE", 0, 0);
    LuaAddMethod(persistence, CSTRING::ConstructLiteral("save"), this, &LUA_PERSISTENCE::ScriptSave);
    LuaAddMethod(persistence, CSTRING::ConstructLiteral("load"), this, &LUA_PERSISTENCE::ScriptLoad);
    LuaAddMethod(persistence, CSTRING::ConstructLiteral("setDefaults"), this, &LUA_PERSISTENCE::ScriptSetDefaults);

    // Both classes share the index handler. It is told which class it serves and makes the child
    // proxy from that one, so indexing a defaults proxy gives a defaults proxy again. The classes
    // part ways in assignment, and only the PERSISTENT class gets call and text handlers.
    defaultsClass_->SetIndexHandler(LUA_KIND_ANY,
                                    LuaMemberHandler<LUA_INDEX_HANDLER>(this, &LUA_PERSISTENCE::ProxyIndex));
    defaultsClass_->SetNewIndexHandler(this, &LUA_PERSISTENCE::DefaultsNewIndex, LUA_KIND_ANY, LUA_KIND_ANY);
    proxyClass_->SetIndexHandler(LUA_KIND_ANY, LuaMemberHandler<LUA_INDEX_HANDLER>(this, &LUA_PERSISTENCE::ProxyIndex));
    proxyClass_->SetNewIndexHandler(this, &LUA_PERSISTENCE::ProxyNewIndex, LUA_KIND_ANY, LUA_KIND_ANY);
    proxyClass_->SetCallHandler(LuaMemberHandler<LUA_CALL_HANDLER>(this, &LUA_PERSISTENCE::ProxyCall).release());
    proxyClass_->SetToStringHandler(LuaMemberHandler<LUA_TOSTRING_HANDLER>(this, &LUA_PERSISTENCE::ProxyText).release());
    proxyClass_->SetToWStringHandler(
        LuaMemberHandler<LUA_TOWSTRING_HANDLER>(this, &LUA_PERSISTENCE::ProxyWideText).release());
    proxyClass_->SetToDebugStringHandler(
        LuaMemberHandler<LUA_TOSTRING_HANDLER>(this, &LUA_PERSISTENCE::ProxyText).release());

    LuaAddMethod(globals, CSTRING::ConstructLiteral("PERSISTENT_save"), this, &LUA_PERSISTENCE::ScriptSavePersistent);
    LuaAddMethod(globals, CSTRING::ConstructLiteral("PERSISTENT_saveIfChanged"), this,
                 &LUA_PERSISTENCE::ScriptSaveIfChanged);
    LuaAddMethod(globals, CSTRING::ConstructLiteral("PERSISTENT_flush"), this, &LUA_PERSISTENCE::ScriptFlush);

    dataTable_.SetNewTable(L, 0, 0);
    // The root proxy holds this very table, not a path to the member. Loading and flushing must
    // therefore change its contents; pointing dataTable_ at a new table would leave scripts
    // writing to the old one.
    const LuaObject root = proxyClass_->NewProxy(LuaObject(), LuaObject(), dataTable_);
    LuaObject name;
    name.SetString(L, "PERSISTENT");
    globals.RawSet(name, root);
    if (LoadPersistent()) {
        LOG(lua, 3, "PERSISTENT successfully loaded");
    } else {
        LOG(lua, 3,
            "loading PERSISTENT FAILED (maybe no error, occurs also on first startup or when save has been deleted)");
        // With nothing loaded, the flag makes the first timer tick write a blob even if no script
        // has assigned anything.
        changed_ = true;
    }

    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* main = server != nullptr ? server->GetMainThread() : nullptr;
    // Without a main thread there is no periodic save; script calls and Shutdown still save.
    if (main != nullptr) {
        TIMER_SPEC spec{kSavePeriodMs, kSaveTimerFlags, nullptr};
        saveTimer_ = main->AddTimer(NewCallback(this, &LUA_PERSISTENCE::OnSaveTimer), &spec, 0, nullptr);
    }
}

LUA_PERSISTENCE::~LUA_PERSISTENCE() {
    if (!shutDown_) Shutdown();
}

bool LUA_PERSISTENCE::Store(const CSTRING& name, const std::vector<uint8_t>& bytes) {
    const CSTRING key = BlobKey(name);
    // Names come from scripts: the file stays in the manager's folder.
    if (!manager_ || !IsSafeRelativePath(key)) return false;
    return manager_->SaveName(key, bytes.data(), static_cast<uint32_t>(bytes.size()), 1, 0, -1, true) != 0;
}

bool LUA_PERSISTENCE::SaveBlob(const CSTRING& name, const LuaObject& value) {
    std::vector<uint8_t> bytes;
    // The manager is reached only after the whole value has been serialised, so a value that fails
    // there leaves an earlier blob under the name as it was.
    return Serialise(host_->GetValueTypes(), value, bytes) && Store(name, bytes);
}

LuaObject LUA_PERSISTENCE::LoadBlob(const CSTRING& name) {
    lua_State* L = host_->GetState();
    void* data = nullptr;
    uint32_t size = 0;
    const CSTRING key = BlobKey(name);
    // The order of the tests matters: the manager is not asked for a name that fails the path
    // test. A buffer is freed even when the load reports failure.
    if (!manager_ || !IsSafeRelativePath(key) || manager_->LoadName(key, &data, &size, 1, 0, true) == 0 ||
        data == nullptr) {
        if (data != nullptr) FreeMemory(data);
        return LuaObject(L);
    }
    // The bytes are copied and the manager's buffer freed before any script value is built. A
    // script error raised during deserialising would unwind past a raw pointer and leak it, while
    // the copy is released by its destructor.
    const LUA_BLOB_BUFFER copy(data, size);
    FreeMemory(data);
    const std::vector<uint8_t>& bytes = copy.GetBytes();
    return Deserialise(host_->GetValueTypes(), L, bytes.data(), bytes.size());
}

bool LUA_PERSISTENCE::SaveRoot(const LuaObject& table) {
    std::vector<uint8_t> bytes;
    if (!SerialiseRoot(table, bytes) || !Store(CSTRING::ConstructLiteral(kRootName), bytes)) return false;
    // Cleared only once the blob is stored. After a failed save the flag keeps its state, so a set
    // flag makes the next timer tick try again.
    changed_ = false;
    return true;
}

bool LUA_PERSISTENCE::LoadPersistent() {
    const LuaObject loaded = LoadBlob(CSTRING::ConstructLiteral(kRootName));
    if (loaded.IsNil()) return false;
    // A stored value that is not a table counts as loaded but leaves the data as it is.
    if (loaded.IsTable()) ReplaceTableContents(dataTable_, loaded);
    return true;
}

bool LUA_PERSISTENCE::Flush() {
    LuaObject empty;
    empty.SetNewTable(host_->GetState(), 0, 0);
    // The empty table is stored first: when that fails, the data in memory stays complete.
    if (!SaveRoot(empty)) return false;
    ReplaceTableContents(dataTable_, empty);
    return true;
}

void LUA_PERSISTENCE::ReplaceTableContents(const LuaObject& target, const LuaObject& source) {
    // Target and source must be different tables, since clearing the target would empty the source
    // too. The copy is shallow: nested tables are shared with the source.
    ClearTable(target, {});
    for (LUA_TABLE_ITERATOR it(source); it.IsValid(); it.Next()) target.RawSet(it.GetKey(), it.GetValue());
}

void LUA_PERSISTENCE::OnSaveTimer(const TIMER_PAYLOAD*) {
    if (!changed_) return;
    LOG(lua, 3, "Lua PERSISTENT changed, saving");
    if (!SavePersistent()) LOG(lua, 2, "saving PERSISTENT FAILED");
}

void LUA_PERSISTENCE::Shutdown() {
    if (shutDown_) return;
    // Set before the work starts, so a further call returns at once and the destructor does not
    // save a second time.
    shutDown_ = true;
    LOG(lua, 3, "Lua persistence shutdown started");
    LOG(lua, 3, "Trying to save PERSISTENT on shutdown");
    // Always saved: changes made inside tables got by calling a proxy do
    // not set the flag.
    if (changed_) LOG(lua, 3, "Lua PERSISTENT changed, saving");
    if (SavePersistent()) {
        LOG(lua, 3, "saving PERSISTENT succeeded");
    } else {
        LOG(lua, 3, "saving PERSISTENT FAILED");
    }
    // The classes, data table and manager are let go only after the save. From here on the null
    // class pointer makes proxy lookups answer null, and once the manager is released, storing
    // fails and loading gives nil.
    proxyClass_.reset();
    defaultsClass_.reset();
    saveTimer_.Reset(2);
    LOG(lua, 3, "Lua persistence shutdown finished");
    dataTable_.Detach();
    manager_.Release();
}

LUA_PERSISTENT_PROXY* LUA_PERSISTENCE::AnyProxy(const LuaObject& value) const {
    // Both classes are dropped together in Shutdown, so testing one covers the other.
    if (proxyClass_ == nullptr) return nullptr;
    LUA_PERSISTENT_PROXY* proxy = proxyClass_->AsProxy(value);
    return proxy != nullptr ? proxy : defaultsClass_->AsProxy(value);
}

// Keeps proxies out of the data: PERSISTENT.x = PERSISTENT.y stores the table behind "y", which
// both names then share. If "y" is absent, the proxy's value is nil and "x" is removed.
LuaObject LUA_PERSISTENCE::Unproxied(const LuaObject& value) {
    LUA_PERSISTENT_PROXY* proxy = AnyProxy(value);
    return proxy != nullptr ? proxy->GetValue(host_->GetState()) : value;
}

void LUA_PERSISTENCE::ScriptSave(LuaObjectVector& arguments, LuaObjectVector& results) {
    if (arguments.size() != 2 || !arguments[0].IsString()) return;
    const CSTRING name = CSTRING::ConstructFromChars(static_cast<const char*>(arguments[0].GetStringData()),
                                                     static_cast<int32_t>(arguments[0].GetSize()));
    PushBoolean(host_->GetState(), results, SaveBlob(name, arguments[1]));
}

void LUA_PERSISTENCE::ScriptLoad(LuaObjectVector& arguments, LuaObjectVector& results) {
    if (arguments.size() != 1 || !arguments[0].IsString()) return;
    results.push_back(LoadBlob(CSTRING::ConstructFromChars(static_cast<const char*>(arguments[0].GetStringData()),
                                                           static_cast<int32_t>(arguments[0].GetSize()))));
}

void LUA_PERSISTENCE::ScriptSetDefaults(LuaObjectVector& arguments, LuaObjectVector& results) {
    if (arguments.size() != 1 || !arguments[0].IsTable() || defaultsClass_ == nullptr) return;
    // The proxy works on the script's own table, not a copy, so defaults assigned through it
    // appear there directly.
    results.push_back(defaultsClass_->NewProxy(LuaObject(), LuaObject(), arguments[0]));
}

void LUA_PERSISTENCE::ScriptSavePersistent(LuaObjectVector&, LuaObjectVector& results) {
    PushBoolean(host_->GetState(), results, SavePersistent());
}

void LUA_PERSISTENCE::ScriptSaveIfChanged(LuaObjectVector&, LuaObjectVector& results) {
    // Having nothing to save counts as success, so scripts get true when the flag is clear.
    bool saved = true;
    if (changed_) {
        LOG(lua, 3, "Lua PERSISTENT changed, saving");
        saved = SavePersistent();
    }
    PushBoolean(host_->GetState(), results, saved);
}

void LUA_PERSISTENCE::ScriptFlush(LuaObjectVector&, LuaObjectVector& results) {
    PushBoolean(host_->GetState(), results, Flush());
}

LuaObject& LUA_PERSISTENCE::ProxyIndex(LuaObject& out, LUA_CLASS& cls, const LuaObject& self, const LuaObject& key) {
    lua_State* L = host_->GetState();
    auto& proxies = static_cast<LUA_PERSISTENT_PROXY_CLASS&>(cls);
    LUA_PERSISTENT_PROXY* proxy = proxies.AsProxy(self);
    out.SetNil(L);
    // A proxy whose value is neither nil nor a table cannot be indexed further and gives plain
    // nil. Otherwise the result is a proxy even for an absent or scalar entry, and the script must
    // call it to get the value.
    if (proxy == nullptr || !proxy->EnsureTable(L)) return out;
    const LuaObject table = proxy->GetValue(L);
    out = proxies.NewProxy(table, key, GetWithHandlers(L, table, key));
    return out;
}

LuaObject LUA_PERSISTENCE::AssignedTable(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key) {
    lua_State* L = host_->GetState();
    LUA_PERSISTENT_PROXY* proxy = static_cast<LUA_PERSISTENT_PROXY_CLASS&>(cls).AsProxy(self);
    // The key is tested before EnsureTable, so an assignment under a nil key does not create an
    // empty table as a side effect.
    if (proxy == nullptr || key.IsNil() || !proxy->EnsureTable(L)) return LuaObject(L);
    return proxy->GetValue(L);
}

void LUA_PERSISTENCE::ProxyNewIndex(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key,
                                    const LuaObject& value) {
    lua_State* L = host_->GetState();
    const LuaObject table = AssignedTable(cls, self, key);
    if (!table.IsTable()) return;
    const LuaObject stored = Unproxied(value);
    const LuaObject old = GetWithHandlers(L, table, key);
    const int32_t oldType = old.GetType();
    // Overwriting 5 with 5 stores nothing and leaves the flag alone; overwriting 5 with nil
    // removes the entry and sets it. An old table or userdata is treated as changed even when the
    // same object is assigned back, because edits inside it go unseen here. Reassigning a table
    // thus gets such edits saved by the next timer tick.
    if (oldType == LUA_TAG_TABLE || oldType == LUA_TAG_USERDATA || oldType == LUA_TAG_LIGHTUSERDATA ||
        Differ(old, stored)) {
        SetWithHandlers(L, table, key, stored);
        changed_ = true;
    }
}

void LUA_PERSISTENCE::DefaultsNewIndex(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key,
                                       const LuaObject& value) {
    lua_State* L = host_->GetState();
    const LuaObject table = AssignedTable(cls, self, key);
    // Only nil counts as absent: an existing false or 0 is kept. With volume = 3 in the table,
    // assigning volume = 5 changes nothing, while assigning a missing speed = 2 stores it. The
    // changed flag stays as it was.
    if (table.IsTable() && GetWithHandlers(L, table, key).IsNil()) SetWithHandlers(L, table, key, Unproxied(value));
}

void LUA_PERSISTENCE::ProxyCall(LUA_CLASS& cls, const LuaObject& self, LuaObjectVector& arguments,
                                LuaObjectVector& results) {
    lua_State* L = host_->GetState();
    LUA_PERSISTENT_PROXY* proxy = static_cast<LUA_PERSISTENT_PROXY_CLASS&>(cls).AsProxy(self);
    if (proxy == nullptr) return;
    const LuaObject value = proxy->GetValue(L);
    // A stored false is returned as it is, since only nil brings in the argument. With "volume"
    // absent, PERSISTENT.volume(7) stores 7, sets the flag and returns 7; a later
    // PERSISTENT.volume(9) still returns 7. Without an argument an absent entry gives nil and
    // nothing is stored.
    if (!value.IsNil() || arguments.empty()) {
        results.push_back(value);
        return;
    }
    const LuaObject fallback = Unproxied(arguments[0]);
    if (proxy->Parent().IsTable()) SetWithHandlers(L, proxy->Parent(), proxy->Key(), fallback);
    changed_ = true;
    results.push_back(fallback);
}

CSTRING& LUA_PERSISTENCE::ProxyText(CSTRING& out, LUA_CLASS&, const LuaObject&) {
    // The text is the same for every proxy and does not show the value behind it; it hints that
    // the call parentheses are missing.
    out = CSTRING::ConstructLiteral(kProxyText);
    return out;
}

WSTRING& LUA_PERSISTENCE::ProxyWideText(WSTRING& out, LUA_CLASS&, const LuaObject&) {
    // One is subtracted because sizeof counts the terminating zero.
    out = WSTRING::ConstructFromNarrow(kProxyText, static_cast<int32_t>(sizeof kProxyText - 1));
    return out;
}
