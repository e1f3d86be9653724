/*
 * Opens the standard libraries by walking a table that ends with a null name. Each opening
 * function runs through a script call, with the library's name as its argument, so it gets a call
 * frame and environment of its own.
 */
#include "script/engine/lib/lua_open_libs.h"

#include "script/engine/lib/lua_aux.h"
#include "script/engine/lib/lua_base_lib.h"
#include "script/engine/lib/lua_bit_lib.h"
#include "script/engine/lib/lua_math_lib.h"
#include "script/engine/lib/lua_package_lib.h"
#include "script/engine/lib/lua_string_lib.h"
#include "script/engine/lib/lua_table_lib.h"
#include "script/engine/lib/lua_wide_string_lib.h"
#include "script/engine/lua_api.h"

namespace {

// In opening order.
const LuaLibraryEntry kLibraries[] = {
    {"", &LuaOpenBaseLibrary},
    {"package", &LuaOpenPackageLibrary},
    {"table", &LuaOpenTableLibrary},
    {"string", &LuaOpenStringLibrary},
    {"math", &LuaOpenMathLibrary},
    {"wstring", &LuaOpenWideStringLibrary},
    {"bit", &LuaOpenBitLibrary},
    {nullptr, nullptr},
};

}  // namespace

void LuaOpenLibraries(lua_State* L) {
    for (const LuaLibraryEntry* library = kLibraries; library->name != nullptr; ++library) {
        LuaCheckStack(L, 2);
        LuaPushCFunction(L, library->function);
        LuaPushString(L, library->name);
        // The function lies two below the top, under its argument. No results are kept, so each
        // round leaves the stack as it found it.
        LuaCall(L, L->top - 2, 0);
    }
}
