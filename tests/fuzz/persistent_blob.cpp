// fuzz-libs: script_bindings
// Fuzz target of the reader of stored script values: the input is read as
// a blob. What the writer then makes of the value must read back as a value
// of the same type, and write again to as many bytes (every table and
// value-type object is written once in full, wherever it is met first). The
// writer may refuse a value it meets deeper than the reader did: shared
// tables can come first on another path.
#include "script/bindings/lua_imp.h"
#include "script/bindings/lua_persistence.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LUA_IMP* host = new LUA_IMP();
    lua_State* L = host->GetState();
    LUA_VALUE_TYPES* types = host->GetValueTypes();
    {
        const LuaObject value = LUA_PERSISTENCE::Deserialise(types, L, data, size);
        std::vector<uint8_t> first;
        if (LUA_PERSISTENCE::Serialise(types, value, first)) {
            const LuaObject again = LUA_PERSISTENCE::Deserialise(types, L, first.data(), first.size());
            if (again.GetType() != value.GetType()) std::abort();
            std::vector<uint8_t> second;
            if (LUA_PERSISTENCE::Serialise(types, again, second) && second.size() != first.size()) std::abort();
        }
        if (LuaGetTop(L) != 0) std::abort();
    }
    LuaGc(L, LUA_GC_COLLECT, 0);
    return 0;
}
