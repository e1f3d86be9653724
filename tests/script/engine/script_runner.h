// Runs a source in a state and gives its results as texts, or its status
// and error message, for the tests of the virtual machine.
#pragma once

#include "script/engine/lua_api.h"
#include "tests/script/engine/state_fixture.h"

#include <string>
#include <vector>

namespace script_test {

struct RunResult {
    int32_t status = 0;            // of the load, or of the protected call
    std::string message;           // the error message when status is not 0
    std::vector<std::string> values;  // the results: numbers in decimal, L"..." wide strings, nil, true, ...
};

// The text of a value as RunResult shows it.
std::string ResultText(const LuaValue* v);

class ScriptTest : public StateTest {
protected:
    // Loads the source under the chunk name and calls it in protected mode
    // for all results; checks that the stack is back as it was.
    RunResult RunScript(const std::string& source, const std::string& chunkName = "=t");

    // Opens the standard libraries and catches the debug output of print
    // and LOG in debugPieces_, one entry per piece.
    void OpenLibraries();

    std::vector<std::u16string> debugPieces_;
};

}  // namespace script_test
