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

    // The source runs and answers these results (as RunResult shows them).
    void ExpectValues(const std::string& source, const std::vector<std::string>& values);
    // The source raises a run-time error with this message.
    void ExpectError(const std::string& source, const std::string& message);

    std::vector<std::u16string> debugPieces_;
};

// Rows of the library tests: a source and its results, or its error.
struct ValueCase {
    const char* source;
    std::vector<std::string> values;
};
struct ErrorCase {
    const char* source;
    const char* message;
};

// A state with the standard libraries open.
class LibraryTest : public ScriptTest {
protected:
    void SetUp() override;

    // ExpectValues and ExpectError of every row.
    void ExpectAll(const std::vector<ValueCase>& rows);
    void ExpectErrors(const std::vector<ErrorCase>& rows);
};

}  // namespace script_test
