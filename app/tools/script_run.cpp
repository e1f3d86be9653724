// script_run FILE [ARGS...]: runs a script file in a new state with the
// standard libraries, so that the engine can be tried by hand. The debug
// output of print goes to standard output as UTF-8, exactly as it comes; a
// load or run error goes to standard error and the exit code is 1.
#include "basic/kvstring.h"
#include "basic/text_convert.h"
#include "script/engine/lua_api.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void* Allocate(void*, void* block, size_t, size_t newSize, const char*, int) {
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newSize);
}

void WriteToStandardOutput(void*, const char16_t* text) {
    const CSTRING utf8 = WideToUtf8(text);
    std::fwrite(utf8.GetText(), 1, static_cast<size_t>(utf8.GetLength()), stdout);
}

int OpenLibraries(lua_State* L) {
    LuaOpenLibraries(L);
    return 0;
}

// The folder of the script file: its own names resolve there.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int Fail(lua_State* L) {
    std::fflush(stdout);
    const char* message = LuaToLString(L, -1, nullptr);
    if (message != nullptr) {
        std::fprintf(stderr, "%s\n", message);
    } else {
        std::fprintf(stderr, "(error object is a %s value)\n", LuaTypeNames[LuaType(L, -1)]);
    }
    LuaCloseState(L);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: script_run FILE [ARGS...]\n");
        return 2;
    }
    lua_State* L = LuaNewState(&Allocate, nullptr);
    if (L == nullptr) {
        std::fprintf(stderr, "script_run: cannot create a script state\n");
        return 1;
    }
    LuaSetDebugOutput(L, &WriteToStandardOutput, nullptr);
    if (LuaCPCall(L, &OpenLibraries, nullptr) != LUA_STATUS_OK) return Fail(L);
    LuaSetScriptFolder(L, FolderOf(argv[1]).c_str());
    if (LuaLoadFile(L, argv[1]) != LUA_STATUS_OK) return Fail(L);
    for (int i = 2; i < argc; ++i) {
        if (!LuaCheckStack(L, 1)) break;
        LuaPushString(L, argv[i]);
    }
    if (LuaPCall(L, LuaGetTop(L) - 1, 0, 0) != LUA_STATUS_OK) return Fail(L);
    std::fflush(stdout);
    LuaCloseState(L);
    return 0;
}
