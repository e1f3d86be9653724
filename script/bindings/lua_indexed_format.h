// The script function indexedFormat(format, ...): formats a text whose
// conversions name their arguments by position ("%2$s-%1$d"), so that
// translated texts can reorder them. An 8-bit format gives a string, a
// wide-string format a wide string; fewer than two arguments or another
// format give false.
//
// Each argument is passed as the engine holds it: d i o u x X take a
// number, s a text of the format's width; e f g E G take a DOUBLE value
// once the value types are bound. A conversion with an unsuitable
// argument, a '*' width or precision, or a text longer than its record (11
// characters for an 8-bit format, 9 for a wide one) writes nothing; length
// letters are dropped.
#pragma once

#include "script/bindings/lua_trampolines.h"

class ILUA;

class LUA_INDEXED_FORMAT : public LuaMethodObject {
public:
    // Registers "indexedFormat" in the host's globals.
    explicit LUA_INDEXED_FORMAT(ILUA* host);

    void IndexedFormat(LuaObjectVector& arguments, LuaObjectVector& results);

private:
    ILUA* host_;
};
