// Readable forms of compiled prototypes for the compiler's tests: one line
// per instruction ("LOADK 0 1", "JMP 0 -3"), and constants as texts.
#pragma once

#include "script/engine/core/lua_proto.h"

#include <string>
#include <vector>

namespace script_test {

extern const char* const OpcodeNames[43];

// "NAME A B C", "NAME A Bx" or "NAME A sBx" by the opcode's format.
std::string InstructionText(LuaInstruction i);
std::vector<std::string> Listing(const LuaProto* p);
// Numbers in decimal, strings quoted, wide strings as L"..", nil, true, false.
std::vector<std::string> ConstantTexts(const LuaProto* p);
// How many instructions of the listing start with the opcode name.
int CountOpcode(const LuaProto* p, const std::string& name);

}  // namespace script_test
