// LUA_PERSISTENCE: script data kept from one run to the next.
//
// The global PERSISTENT is a proxy over one table, the persistent data: a
// change made through it sets the changed flag, and a 10-second timer on the
// main thread saves the data when the flag is set; the host's tear-down
// saves it once more. The global table PERSISTENCE saves and loads named
// values on request ("save", "load") and makes defaults proxies that fill
// in absent entries ("setDefaults"). Values are stored through the
// persistence manager under "Lua_" + name as blobs: "LUAP01LE", then one
// encoded value (see lua_persistent_blob.cpp). Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/service_ref.h"
#include "script/bindings/lua_class.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class ILUA;
class LUA_VALUE_TYPES;

// The three handles inside a persistence proxy's userdata. The collector
// frees the memory; Destruct releases the handles, last first.
class PERSISTENCE_OBJECT_RECORD {
public:
    // Nothing for null; answers the record.
    static PERSISTENCE_OBJECT_RECORD* Destruct(PERSISTENCE_OBJECT_RECORD* record);

    LuaObject first;
    LuaObject second;
    LuaObject third;
    // Tells a proxy's record from other payloads handed to "__gc".
    uint32_t mark = kMark;
    static constexpr uint32_t kMark = 0x50455253;  // "PERS"
};

// A proxy: the value that lies under key in parent (first, second), as last
// read (third). A root proxy has neither parent nor key and holds its table.
class LUA_PERSISTENT_PROXY : public PERSISTENCE_OBJECT_RECORD {
public:
    const LuaObject& Parent() const { return first; }
    const LuaObject& Key() const { return second; }
    // The value, re-read from parent[key] (with handlers) while it is nil.
    const LuaObject& GetValue(lua_State* L);
    // A nil value becomes a new empty table stored as parent[key]; answers
    // whether the value is a table now.
    bool EnsureTable(lua_State* L);
};

// The class of PERSISTENT proxies and the class of defaults proxies. Both
// metatables carry "__gc", which releases the handles of a collected proxy,
// and are hidden from scripts (getmetatable gives false).
class LUA_PERSISTENT_PROXY_CLASS : public LUA_CLASS {
public:
    explicit LUA_PERSISTENT_PROXY_CLASS(ILUA* host);
    ~LUA_PERSISTENT_PROXY_CLASS() override;
    // A new proxy of this class.
    LuaObject NewProxy(const LuaObject& parent, const LuaObject& key, const LuaObject& value);
    // The proxy inside an instance of this class, or null.
    LUA_PERSISTENT_PROXY* AsProxy(const LuaObject& value) const;
};

// The byte stream of a blob: writes append, a read takes n bytes from the
// read position or fails without reading when fewer remain.
class LUA_BLOB_BUFFER {
public:
    LUA_BLOB_BUFFER() = default;
    LUA_BLOB_BUFFER(const void* data, size_t size);

    void Write(const void* data, size_t size);
    bool Read(void* out, size_t size);
    size_t Remaining() const { return bytes_.size() - position_; }
    const std::vector<uint8_t>& GetBytes() const { return bytes_; }
    // Drops what was written after the first `size` bytes.
    void Truncate(size_t size) { bytes_.resize(size); }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

// The state of one serialisation or deserialisation. Tables and value-type
// userdata are numbered from 0 in the order they are first met.
struct LUA_BLOB_CONTEXT {
    LUA_BLOB_CONTEXT(LUA_BLOB_BUFFER& stream, LUA_VALUE_TYPES* valueTypes) : buffer(stream), types(valueTypes) {}

    LUA_BLOB_BUFFER& buffer;
    LUA_VALUE_TYPES* types;
    // Writing: object -> number, and the objects by number.
    std::map<const void*, uint32_t> written;
    std::vector<const void*> writtenOrder;
    // Reading: the objects by number.
    std::vector<LuaObject> read;
    // Tables open on the current path.
    int32_t depth = 0;
};

// LuaMethodObject comes first: the script functions are called through it.
class LUA_PERSISTENCE : public LuaMethodObject {
public:
    // Tables nest at most this deep in a blob.
    static constexpr int32_t kMaxNesting = 200;
    static constexpr uint32_t kSavePeriodMs = 10000;
    static constexpr uint32_t kSaveTimerFlags = 0x23;

    // Sets up the globals, loads the persistent data and starts the timer.
    explicit LUA_PERSISTENCE(ILUA* host);
    // Shuts down when that has not happened yet.
    ~LUA_PERSISTENCE() override;
    LUA_PERSISTENCE(const LUA_PERSISTENCE&) = delete;
    LUA_PERSISTENCE& operator=(const LUA_PERSISTENCE&) = delete;

    // The value stored under "Lua_" + name; the manager's result.
    bool SaveBlob(const CSTRING& name, const LuaObject& value);
    // The value stored under "Lua_" + name; nil when there is none or it
    // does not read.
    LuaObject LoadBlob(const CSTRING& name);
    // The table as the persistent data; entries that cannot be saved are
    // left out with a warning. Clears the changed flag on success.
    bool SaveRoot(const LuaObject& table);
    bool SavePersistent() { return SaveRoot(dataTable_); }
    bool LoadPersistent();
    // Stores an empty table, then empties the persistent data.
    bool Flush();
    void OnSaveTimer(const TIMER_PAYLOAD* payload);
    // Saves the persistent data, whether changed or not, and ends the
    // binding: classes, timer, data handle and manager go.
    void Shutdown();

    bool IsChanged() const { return changed_; }
    const LuaObject& GetDataTable() const { return dataTable_; }

    // The blob form of a value: false when a part cannot be serialised.
    static bool Serialise(LUA_VALUE_TYPES* types, const LuaObject& value, std::vector<uint8_t>& out);
    // The value of a blob; nil when it does not read.
    static LuaObject Deserialise(LUA_VALUE_TYPES* types, lua_State* L, const void* data, size_t size);
    static bool WriteValue(LUA_BLOB_CONTEXT& context, const LuaObject& value);
    static bool WriteUserdata(LUA_BLOB_CONTEXT& context, const LuaObject& value);
    static bool ReadValue(LUA_BLOB_CONTEXT& context, lua_State* L, LuaObject& out);
    // Replaces the whole content of target (raw) by the entries of source.
    static void ReplaceTableContents(const LuaObject& target, const LuaObject& source);

private:
    // The persistent data's blob, leaving out unsaveable entries.
    bool SerialiseRoot(const LuaObject& table, std::vector<uint8_t>& out);
    bool Store(const CSTRING& name, const std::vector<uint8_t>& bytes);
    // The value behind a proxy of either class; other values as they are.
    LuaObject Unproxied(const LuaObject& value);
    LUA_PERSISTENT_PROXY* AnyProxy(const LuaObject& value) const;
    // The table an assignment through the proxy goes to (made when absent);
    // nil when it has none or the key is nil.
    LuaObject AssignedTable(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key);

    // PERSISTENCE and the globals.
    void ScriptSave(LuaObjectVector& arguments, LuaObjectVector& results);
    void ScriptLoad(LuaObjectVector& arguments, LuaObjectVector& results);
    void ScriptSetDefaults(LuaObjectVector& arguments, LuaObjectVector& results);
    void ScriptSavePersistent(LuaObjectVector& arguments, LuaObjectVector& results);
    void ScriptSaveIfChanged(LuaObjectVector& arguments, LuaObjectVector& results);
    void ScriptFlush(LuaObjectVector& arguments, LuaObjectVector& results);

    // Handlers of both classes.
    LuaObject& ProxyIndex(LuaObject& out, LUA_CLASS& cls, const LuaObject& self, const LuaObject& key);
    void ProxyNewIndex(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key, const LuaObject& value);
    void DefaultsNewIndex(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key, const LuaObject& value);
    void ProxyCall(LUA_CLASS& cls, const LuaObject& self, LuaObjectVector& arguments, LuaObjectVector& results);
    CSTRING& ProxyText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    WSTRING& ProxyWideText(WSTRING& out, LUA_CLASS& cls, const LuaObject& self);

    ILUA* host_;
    SERVICE_REF<IPERSISTENCYMANAGER> manager_;
    LuaObject dataTable_;
    bool changed_ = false;
    std::unique_ptr<LUA_PERSISTENT_PROXY_CLASS> proxyClass_;
    std::unique_ptr<LUA_PERSISTENT_PROXY_CLASS> defaultsClass_;
    CALLBACK_HOLDER saveTimer_;
    bool shutDown_ = false;
};
