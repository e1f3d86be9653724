/*
 * Gives scripts the "package" table and the global functions require and module. Require asks the
 * searchers in turn for a loader, runs the one it gets and keeps the result in the registry table
 * _LOADED, which module fills as well. The searchers and require read their settings from the
 * package table, which is their environment. A searcher answers a function, or a text saying where
 * it looked, and these texts add up to the final error. Native libraries can be found but not
 * loaded, so finding one raises an error.
 */
#include "script/engine/lib/lua_package_lib.h"

#include "script/engine/lib/lua_aux.h"
#include "script/engine/lib/lua_load_file.h"
#include "script/engine/lua_api.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kLibraryMetatable = "_LOADLIB";
constexpr const char* kNoDynamicLibraries = "dynamic libraries not enabled; check your Lua installation";

// Stored in _LOADED under a module's name while the module runs; left
// there when the module raised an error.
char g_loadingMarker;

// The record of a native library file, kept in the registry under
// "LOADLIB: " and the file name. No library is ever opened, so the handle
// stays empty.
struct NativeLibraryRecord {
    void* handle;
};

int CollectNativeLibrary(lua_State* L) {
    static_cast<NativeLibraryRecord*>(LuaCheckUserdata(L, 1, kLibraryMetatable))->handle = nullptr;
    return 0;
}

// Finds or creates the record of the library file.
void RegisterNativeLibrary(lua_State* L, const char* path) {
    LuaPushFormatted(L, "LOADLIB: %s", path);
    LuaGetTable(L, LUA_REGISTRY_INDEX);
    if (LuaType(L, -1) == LUA_TAG_NIL) {
        LuaPop(L, 1);
        static_cast<NativeLibraryRecord*>(LuaNewUserdata(L, sizeof(NativeLibraryRecord)))->handle = nullptr;
        LuaGetField(L, LUA_REGISTRY_INDEX, kLibraryMetatable);
        LuaSetMetatable(L, -2);
        // The lookup replaced the first key on the stack, so it is built again. A copy of the
        // record is stored and the original is dropped by the pop at the end, as is a record found
        // earlier; the stack stays balanced.
        LuaPushFormatted(L, "LOADLIB: %s", path);
        LuaPushValue(L, -2);
        LuaSetTable(L, LUA_REGISTRY_INDEX);
    }
    LuaPop(L, 1);
}

// The load of a native library's entry function, which always fails: the
// library is recorded and the reason is pushed.
void PushNativeLoadFailure(lua_State* L, const char* path) {
    RegisterNativeLibrary(L, path);
    LuaPushString(L, kNoDynamicLibraries);
}

[[noreturn]] void RaiseLoadError(lua_State* L, const char* name, const char* file) {
    // The reason is taken from the stack top, so callers must have pushed it last.
    LuaErrorFormatted(L, "error loading module '%s' from file '%s':\n\t%s", name, file, LuaToLString(L, -1, nullptr));
}

// Whether a script could open the file for reading.
bool ModuleFileOpens(lua_State* L, const char* fileName) {
    std::string path;
    // A candidate that the script folder rules refuse counts as not found, and the search goes on.
    if (!LuaScriptFilePath(L, fileName, &path)) return false;
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

int LoadLib(lua_State* L) {
    const char* path = LuaCheckString(L, 1);
    // Checked as a string although the load fails whatever the name is.
    LuaCheckString(L, 2);
    LuaPushNil(L);
    PushNativeLoadFailure(L, path);
    // Scripts receive nil, the reason and this word for the kind of failure.
    LuaPushString(L, "absent");
    return 3;
}

int SeeAll(lua_State* L) {
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    // A table without a metatable gets a new one, and the extra copy stays on the stack for the
    // field below. An existing metatable is changed in place, so other tables that share it see
    // the globals too.
    if (!LuaGetMetatable(L, 1)) {
        LuaCreateTable(L, 0, 1);
        LuaPushValue(L, -1);
        LuaSetMetatable(L, 1);
    }
    LuaPushValue(L, LUA_GLOBALS_INDEX);
    LuaSetField(L, -2, "__index");
    return 0;
}

int SearchPreload(lua_State* L) {
    const char* name = LuaCheckString(L, 1);
    LuaGetField(L, LUA_ENVIRONMENT_INDEX, "preload");
    if (LuaType(L, -1) != LUA_TAG_TABLE) LuaErrorFormatted(L, "%s", "'package.preload' must be a table");
    LuaGetField(L, -1, name);
    // The text lands above the nil and becomes the one result, which Require adds to its message.
    if (LuaType(L, -1) == LUA_TAG_NIL) LuaPushFormatted(L, "\n\tno field package.preload['%s']", name);
    return 1;
}

int SearchScript(lua_State* L) {
    const char* name = LuaCheckString(L, 1);
    const char* file = LuaFindModuleFile(L, name, "path");
    // The search left its list of tried names on top, and that is the result.
    if (file == nullptr) return 1;
    if (LuaLoadScriptFile(L, file) != LUA_STATUS_OK) RaiseLoadError(L, name, file);
    return 1;
}

// The native searchers: a found file fails to load and raises.
[[noreturn]] void RaiseNativeLoadError(lua_State* L, const char* name, const char* file) {
    // The entry name only lies below the reason; the error text uses the reason alone.
    LuaModuleEntryName(L, name);
    PushNativeLoadFailure(L, file);
    RaiseLoadError(L, name, file);
}

int SearchNative(lua_State* L) {
    const char* name = LuaCheckString(L, 1);
    const char* file = LuaFindModuleFile(L, name, "cpath");
    if (file == nullptr) return 1;
    RaiseNativeLoadError(L, name, file);
}

int SearchNativeRoot(lua_State* L) {
    const char* name = LuaCheckString(L, 1);
    const char* dot = std::strchr(name, '.');
    // A name without a dot has no root apart from itself, which SearchNative covers. Require sees
    // the missing result as nil. For "a.b.c" the root searched is "a".
    if (dot == nullptr) return 0;
    LuaPushLString(L, name, static_cast<size_t>(dot - name));
    const char* file = LuaFindModuleFile(L, LuaToLString(L, -1, nullptr), "cpath");
    if (file == nullptr) return 1;
    RaiseNativeLoadError(L, name, file);
}

bool IsLoadingMarker(lua_State* L, int32_t index) {
    // Only the address of the marker counts, so no value from elsewhere can be taken for it.
    return LuaType(L, index) == LUA_TAG_LIGHTUSERDATA && LuaToUserdata(L, index) == &g_loadingMarker;
}

int Require(lua_State* L) {
    const char* name = LuaCheckString(L, 1);
    // Extra arguments are cut off so that the values pushed below land on the fixed indices 2 to
    // 5.
    LuaSetTop(L, 1);
    enum : int32_t { kLoaded = 2, kEntry, kLoaders, kMessage };
    LuaGetField(L, LUA_REGISTRY_INDEX, "_LOADED");
    LuaGetField(L, kLoaded, name);
    // A stored false counts as not loaded, and the module is then run again.
    if (LuaToBoolean(L, kEntry)) {
        if (IsLoadingMarker(L, kEntry)) LuaErrorFormatted(L, "loop or previous error loading module '%s'", name);
        return 1;
    }
    LuaGetField(L, LUA_ENVIRONMENT_INDEX, "loaders");
    if (LuaType(L, kLoaders) != LUA_TAG_TABLE) LuaErrorFormatted(L, "%s", "'package.loaders' must be a table");
    LuaPushLString(L, "", 0);
    // Each round calls one searcher with the name. A function ends the loop, text is joined to the
    // message at kMessage, and anything else is dropped, so the message is on top again for the
    // next round. The first nil in the list means that no searcher is left.
    for (int32_t i = 1;; ++i) {
        LuaRawGetInt(L, kLoaders, i);
        if (LuaType(L, -1) == LUA_TAG_NIL) {
            LuaErrorFormatted(L, "module '%s' not found:%s", name, LuaToLString(L, kMessage, nullptr));
        }
        LuaPushString(L, name);
        LuaCall(L, L->top - 2, 1);
        const int32_t type = LuaType(L, -1);
        if (type == LUA_TAG_FUNCTION) break;
        if (type == LUA_TAG_STRING || type == LUA_TAG_NUMBER) {
            LuaConcat(L, 2);
        } else {
            LuaPop(L, 1);
        }
    }
    // Set before the loader runs, so that a module requiring itself, directly or through others,
    // meets the marker and gets an error instead of endless recursion.
    LuaPushLightUserdata(L, &g_loadingMarker);
    LuaSetField(L, kLoaded, name);
    LuaPushString(L, name);
    LuaCall(L, L->top - 2, 1);
    // A nil result must not be stored, since it would erase an entry that the module made itself,
    // for example through module.
    if (LuaType(L, -1) != LUA_TAG_NIL) {
        LuaSetField(L, kLoaded, name);
    } else {
        LuaPop(L, 1);
    }
    LuaGetField(L, kLoaded, name);
    // The marker is still there, so the module neither returned nor stored a value, and true
    // stands for it. The copy is stored and the other stays as the result.
    if (IsLoadingMarker(L, -1)) {
        LuaPushBoolean(L, 1);
        LuaPushValue(L, -1);
        LuaSetField(L, kLoaded, name);
    }
    return 1;
}

// _M, _NAME and _PACKAGE (the name up to its last dot) of a new module.
void InitModule(lua_State* L, int32_t module, const char* name) {
    LuaPushValue(L, module);
    LuaSetField(L, module, "_M");
    LuaPushString(L, name);
    LuaSetField(L, module, "_NAME");
    const char* lastDot = std::strrchr(name, '.');
    // The dot is kept: "a.b.c" gives "a.b." and a name without a dot gives an empty string.
    LuaPushLString(L, name, lastDot == nullptr ? 0 : static_cast<size_t>(lastDot - name) + 1);
    LuaSetField(L, module, "_PACKAGE");
}

// Makes the module the environment of the script function that called.
void SetCallerEnvironment(lua_State* L, int32_t module) {
    LuaDebugRecord record;
    // Level 0 is the running host function, so level 1 is its caller. The "f" query then pushes
    // that caller's function.
    bool fromScript = LuaGetStack(L, 1, &record);
    if (fromScript) {
        LuaGetInfo(L, "f", &record);
        fromScript = !LuaIsHostFunction(L, -1);
    }
    if (!fromScript) LuaErrorFormatted(L, "%s", "'module' not called from a Lua function");
    LuaPushValue(L, module);
    LuaSetFenv(L, -2);
    LuaPop(L, 1);
}

int Module(lua_State* L) {
    const char* name = LuaCheckString(L, 1);
    // The slot above all arguments, which also marks the end of the options in the last loop.
    const int32_t loaded = LuaGetTop(L) + 1;
    LuaGetField(L, LUA_REGISTRY_INDEX, "_LOADED");
    LuaGetField(L, loaded, name);
    if (LuaType(L, -1) != LUA_TAG_TABLE) {
        LuaPop(L, 1);
        // Finds or creates the table along the dotted name in the globals, so "a.b" becomes field
        // b of table a. A non-null answer means that a value which is not a table stands in the
        // way.
        if (LuaFindTable(L, LUA_GLOBALS_INDEX, name, 1) != nullptr) {
            LuaErrorFormatted(L, "name conflict for module '%s'", name);
        }
        LuaPushValue(L, -1);
        LuaSetField(L, loaded, name);
    }
    const int32_t module = LuaGetTop(L);
    LuaGetField(L, module, "_NAME");
    // A module table that already has a name keeps its fields when module is called for it again.
    if (LuaType(L, -1) == LUA_TAG_NIL) InitModule(L, module, name);
    LuaPop(L, 1);
    SetCallerEnvironment(L, module);
    // Options such as package.seeall are called in argument order, each with the module table.
    for (int32_t option = 2; option < loaded; ++option) {
        LuaPushValue(L, option);
        LuaPushValue(L, module);
        LuaCall(L, L->top - 2, 0);
    }
    return 0;
}

const LuaLibraryEntry kPackageFunctions[] = {
    {"loadlib", &LoadLib},
    {"seeall", &SeeAll},
    {nullptr, nullptr},
};

const LuaLibraryEntry kGlobalFunctions[] = {
    {"module", &Module},
    {"require", &Require},
    {nullptr, nullptr},
};

// Preloaded functions come first, so they win over files. The opening function below counts on
// four entries.
const LuaHostFunction kSearchers[] = {&SearchPreload, &SearchScript, &SearchNative, &SearchNativeRoot};

}  // namespace

// Tries each template of the ';' list in turn and leaves exactly one value on the stack: the file
// name when one opens, otherwise the list of names tried. The returned pointer belongs to that
// stack value, so the caller must keep it there while using the name.
const char* LuaFindModuleFile(lua_State* L, const char* name, const char* field) {
    LuaCheckStack(L, 6);
    const int32_t converted = LuaGetTop(L) + 1;
    // The name "a.b" becomes "a\b", which turns the template ".\?.lua" into ".\a\b.lua".
    name = LuaReplaceAll(L, name, ".", "\\");
    LuaGetField(L, LUA_ENVIRONMENT_INDEX, field);
    // The pointer walks through the field's string, which stays on the stack during the loop and
    // so keeps it valid.
    const char* templates = LuaToLString(L, -1, nullptr);
    if (templates == nullptr) LuaErrorFormatted(L, "'package.%s' must be a string", field);
    LuaPushLString(L, "", 0);  // the message of the names tried, at converted + 2
    for (;;) {
        while (*templates == ';') ++templates;
        if (*templates == '\0') break;
        const char* end = std::strchr(templates, ';');
        if (end == nullptr) end = templates + std::strlen(templates);
        LuaPushLString(L, templates, static_cast<size_t>(end - templates));
        templates = end;
        const char* fileName = LuaReplaceAll(L, LuaToLString(L, -1, nullptr), "?", name);
        LuaRemove(L, -2);
        if (ModuleFileOpens(L, fileName)) {
            // Moves the file name over the converted module name before the rest is cut off, so
            // the string behind fileName stays held.
            LuaReplace(L, converted);
            LuaSetTop(L, converted);
            return fileName;
        }
        LuaPushFormatted(L, "\n\tno file '%s'", fileName);
        // Removes the file name from between the list and its new line, so that the two can be
        // joined.
        LuaRemove(L, -2);
        LuaConcat(L, 2);
    }
    LuaReplace(L, converted);
    LuaSetTop(L, converted);
    return nullptr;
}

const char* LuaModuleEntryName(lua_State* L, const char* name) {
    const char* hyphen = std::strchr(name, '-');
    // Everything up to the first hyphen is dropped: "v2-a.b" gives "luaopen_a_b".
    if (hyphen != nullptr) name = hyphen + 1;
    const char* entry = LuaReplaceAll(L, name, ".", "_");
    LuaPushFormatted(L, "luaopen_%s", entry);
    LuaRemove(L, -2);
    return LuaToLString(L, -1, nullptr);
}

int LuaOpenPackageLibrary(lua_State* L) {
    LuaCheckStack(L, 4);
    LuaNewMetatable(L, kLibraryMetatable);
    LuaPushCFunction(L, &CollectNativeLibrary);
    LuaSetField(L, -2, "__gc");
    LuaPop(L, 1);
    LuaRegisterLibrary(L, "package", kPackageFunctions, 0);
    LuaPushValue(L, -1);
    // Makes the package table the environment of this running function. Host functions created
    // from here on inherit it, which is how the searchers and require reach "path", "preload" and
    // "loaders"; creating them earlier would break those lookups.
    LuaReplace(L, LUA_ENVIRONMENT_INDEX);
    LuaCreateTable(L, 4, 0);
    for (int32_t i = 0; i < 4; ++i) {
        LuaPushCFunction(L, kSearchers[i]);
        LuaRawSetInt(L, -2, i + 1);
    }
    LuaSetField(L, -2, "loaders");
    LuaPushString(L, ".\\?.lua;!\\lua\\?.lua;!\\lua\\?\\init.lua;!\\?.lua;!\\?\\init.lua");
    LuaSetField(L, -2, "path");
    LuaPushString(L, ".\\?.dll;!\\?.dll;!\\loadall.dll");
    LuaSetField(L, -2, "cpath");
    LuaPushString(L, "\\\n;\n?\n!\n-");
    LuaSetField(L, -2, "config");
    // The same table that require and module use, so a script's change to package.loaded takes
    // effect there.
    LuaFindTable(L, LUA_REGISTRY_INDEX, "_LOADED", 2);
    LuaSetField(L, -2, "loaded");
    LuaCreateTable(L, 0, 0);
    LuaSetField(L, -2, "preload");
    LuaPushValue(L, LUA_GLOBALS_INDEX);
    // With a null name the functions go into the table on top, here the globals.
    LuaRegisterLibrary(L, nullptr, kGlobalFunctions, 0);
    LuaPop(L, 1);
    return 1;
}
