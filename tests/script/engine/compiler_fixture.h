// A script state that compiles sources through the memory loader and
// hands out the compiled main prototype or the error.
#pragma once

#include "script/engine/core/lua_proto.h"
#include "tests/script/engine/code_listing.h"
#include "tests/script/engine/state_fixture.h"

#include <string>
#include <vector>

namespace script_test {

struct Compiled {
    int32_t status = 0;
    std::string message;    // the error message when status is not 0
    LuaProto* proto = nullptr;  // the main prototype when status is 0
};

class CompilerTest : public StateTest {
protected:
    // Loads the bytes under the chunk name; checks that exactly one value
    // (function or message) was pushed, and pops it.
    Compiled Compile(const std::string& source, const std::string& chunkName = "=t", bool acceptPrecompiled = false);
    // The listing of the main function; fails the test on a compile error.
    std::vector<std::string> ListingOf(const std::string& source);
    // The bytes of a compiled prototype as a precompiled chunk.
    std::string Dump(const LuaProto* p, bool strip, char byteOrder);
};

}  // namespace script_test
