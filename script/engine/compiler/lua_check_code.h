// The code verifier: checks that a prototype's code can run without
// reading or writing outside its frame, constants, upvalues, nested
// prototypes and code. Its register search finds the instruction that
// last set a register before a position, for the names in run-time
// messages.
#pragma once

#include "script/engine/core/lua_proto.h"

#include <cstdint>

// Checks the instructions before lastPosition. With reg 255 it answers the
// final RETURN of an accepted prototype; with another register the
// instruction that last set it (the final RETURN when none did). 0 when
// the code is rejected.
LuaInstruction LuaCheckCode(const LuaProto* proto, int32_t lastPosition, int32_t reg);

// CALL, TAILCALL, RETURN or SETLIST with B = 0: an instruction that takes
// the values up to the stack top.
bool LuaCheckOpenOp(const LuaProto* proto, int32_t pc);
