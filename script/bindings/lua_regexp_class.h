// LUA_REGEXP_CLASS: regular expressions for scripts, the global table
// "REGEXP". A regexp object is a full userdata holding a pointer to its
// compiled REGEX, with the REGEXP table as metatable, so re:find(s) is
// REGEXP.find(re, s). Every text taken and given is a wide string.
//
//     local re = REGEXP.new(L"(a)(b)?")
//     local first, last, groups = re:find(L"xab")   -- 2, 3, {[0] = L"ab", L"a", L"b"}
//     for s, e, g in re:gmatch(text) do ... end
//     local text, n = re:gsub(text, L"<\\1>")
//     local pieces, n = REGEXP.explode(re, text)
//     local text, n = REGEXP.replaceWord(text, L"word", L"other")
//
// A function called with arguments of the wrong kinds returns no values;
// none of them raises a script error. A pattern that does not compile
// still gives an object, one that never matches.
#pragma once

#include "script/bindings/lua_object.h"
#include "script/bindings/lua_trampolines.h"

#include <cstdint>

class ILUA;
class WSTRING;
struct REGEX_MATCH;
class REGEX;

class LUA_REGEXP_CLASS {
public:
    // Creates the REGEXP table in the globals and the iterator metatable.
    explicit LUA_REGEXP_CLASS(ILUA* host);
    ~LUA_REGEXP_CLASS();
    LUA_REGEXP_CLASS(const LUA_REGEXP_CLASS&) = delete;
    LUA_REGEXP_CLASS& operator=(const LUA_REGEXP_CLASS&) = delete;

    // The compiled pattern of the regexp object at the stack index (from 1), or null
    // for any other value.
    REGEX* AsRegex(lua_State* L, int32_t index) const;

private:
    // (re, subject [, init [, last]]) of find, gmatch and explode.
    struct SEARCH_ARGS {
        REGEX* regex;
        int32_t start;  // character index, from 0
        int32_t end;    // the subject is cut here
    };
    // Reads the search arguments into args and subject (markers removed)
    // and empties the stack; false, the stack untouched, when one is not
    // of its kind.
    bool ReadSearchArgs(lua_State* L, SEARCH_ARGS& args, WSTRING& subject) const;
    // Pushes the 1-based first and last position of the match and the
    // table of its group texts cut from the subject; answers 3.
    static int PushMatch(lua_State* L, const REGEX_MATCH& match, const char16_t* subject, int32_t length);

    // The members of the REGEXP table, called with (binding, state).
    static int New(void* object, lua_State* L);
    static int Find(void* object, lua_State* L);
    static int Gmatch(void* object, lua_State* L);
    static int Gsub(void* object, lua_State* L);
    static int Explode(void* object, lua_State* L);
    static int ReplaceWord(void* object, lua_State* L);
    // "__call" of a gmatch iterator: the next match.
    static int NextMatch(void* object, lua_State* L);
    // The finalizers of a regexp object and of an iterator's match list.
    // Their only upvalue is the metatable the userdata must have.
    static int FreeRegex(lua_State* L);
    static int FreeMatchList(lua_State* L);

    // Stores table[name]: a closure calling the function with this binding.
    void AddMember(const LuaObject& table, const char* name, LuaBoundFunction function);
    // Stores table[name]: a finalizer whose upvalue is the table.
    static void AddFinalizer(const LuaObject& table, LuaHostFunction function);

    ILUA* host_;
    LuaObject regexpTable_;
    LuaObject iteratorMetatable_;
};
