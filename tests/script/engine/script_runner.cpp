/*
 * Runs a script through load and protected call, turns its results or its error into texts, and
 * compares these with what a test expects. ExpectValues and ExpectError both go through RunScript,
 * which sets the stack of L back to its old height, so one state can serve many sources in turn.
 * LibraryTest opens the libraries in SetUp, before the first row runs.
 */
#include "tests/script/engine/script_runner.h"

namespace script_test {

std::string ResultText(const LuaValue* v) {
    switch (v->tag) {
        case LUA_TAG_NIL: return "nil";
        case LUA_TAG_BOOLEAN: return v->value.boolean != 0 ? "true" : "false";
        case LUA_TAG_NUMBER: return std::to_string(v->value.number);
        case LUA_TAG_STRING: return ValueText(v);
        case LUA_TAG_WSTRING: return "L\"" + ValueText(v) + "\"";
        default: return LuaTypeNames[v->tag];
    }
}

RunResult ScriptTest::RunScript(const std::string& source, const std::string& chunkName) {
    RunResult result;
    const int32_t top = LuaGetTop(L);
    result.status = LuaLoadBuffer(L, source.data(), source.size(), chunkName.c_str());
    // Skipped after a failed load, because the top slot then holds the message and not a function
    // to call.
    if (result.status == 0) result.status = LuaPCall(L, 0, LUA_ALL_RESULTS, 0);
    if (result.status != 0) {
        result.message = ValueText(L->top - 1);
        EXPECT_EQ(LuaGetTop(L), top + 1) << source;
    } else {
        // The results start at the old top, so values that were on the stack before are not taken
        // for results.
        for (LuaValue* v = L->base + top; v < L->top; ++v) result.values.push_back(ResultText(v));
    }
    EXPECT_EQ(L->hostCallDepth, 0) << source;
    EXPECT_EQ(L->messageHandler, 0) << source;
    LuaSetTop(L, top);
    return result;
}

void ScriptTest::ExpectValues(const std::string& source, const std::vector<std::string>& values) {
    const RunResult r = RunScript(source);
    EXPECT_EQ(r.status, 0) << source << ": " << r.message;
    EXPECT_EQ(r.values, values) << source;
}

void ScriptTest::ExpectError(const std::string& source, const std::string& message) {
    const RunResult r = RunScript(source);
    EXPECT_EQ(r.status, LUA_STATUS_RUNTIME) << source;
    EXPECT_EQ(r.message, message) << source;
}

void ScriptTest::OpenLibraries() {
    // The lambda captures nothing, so the vector has to reach it as the user pointer.
    LuaSetDebugOutput(
        L, [](void* pieces, const char16_t* text) { static_cast<std::vector<std::u16string>*>(pieces)->push_back(text); },
        &debugPieces_);
    // Under LuaCPCall an error raised while the libraries open comes back as a status, which fails
    // the assertion.
    ASSERT_EQ(LuaCPCall(
                  L,
                  [](lua_State* state) {
                      LuaOpenLibraries(state);
                      return 0;
                  },
                  nullptr),
              0);
}

void LibraryTest::SetUp() {
    ScriptTest::SetUp();
    OpenLibraries();
}

void LibraryTest::ExpectAll(const std::vector<ValueCase>& rows) {
    for (const ValueCase& row : rows) ExpectValues(row.source, row.values);
}

void LibraryTest::ExpectErrors(const std::vector<ErrorCase>& rows) {
    for (const ErrorCase& row : rows) ExpectError(row.source, row.message);
}

}  // namespace script_test
