/*
 * Compiles script text into prototypes and writes prototypes back out as bytes, all on the
 * fixture's one script state. Compile loads the source, reads the single value left on the stack
 * top and restores the old top. ListingOf builds on Compile and turns the main prototype into text
 * lines, while Dump collects what the chunk writer delivers.
 */
#include "tests/script/engine/compiler_fixture.h"

#include "script/engine/compiler/lua_chunk_dump.h"
#include "script/engine/lib/lua_load.h"

namespace script_test {

Compiled CompilerTest::Compile(const std::string& source, const std::string& chunkName, bool acceptPrecompiled) {
    Compiled result;
    const ptrdiff_t top = L->top - L->stack;  // the load may move the stack
    result.status = LuaLoadBuffer(L, source.data(), source.size(), chunkName.c_str(), acceptPrecompiled);
    EXPECT_EQ(L->top - L->stack, top + 1) << "a load leaves exactly one value";
    const LuaValue* v = L->top - 1;
    if (result.status == 0) {
        EXPECT_EQ(v->tag, LUA_TAG_FUNCTION);
        // EXPECT_EQ does not stop the test, so the tag is tested again before the cast; a wrong
        // value leaves proto null.
        if (v->tag == LUA_TAG_FUNCTION) result.proto = static_cast<LuaScriptClosure*>(v->value.object)->proto;
    } else {
        result.message = ValueText(v);
    }
    L->top = L->stack + top;
    return result;
}

std::vector<std::string> CompilerTest::ListingOf(const std::string& source) {
    const Compiled c = Compile(source);
    EXPECT_EQ(c.status, 0) << source << ": " << c.message;
    // After a compile error the listing is empty, which keeps a null prototype away from Listing.
    if (c.proto == nullptr) return {};
    return Listing(c.proto);
}

std::string CompilerTest::Dump(const LuaProto* p, bool strip, char byteOrder) {
    std::string bytes;
    const int32_t status = LuaChunkWrite(
        L, p,
        [](lua_State*, const void* data, size_t count, void* out) -> int32_t {
            // The writer may hand over the chunk in several parts, so each one is appended;
            // returning 0 lets it go on.
            static_cast<std::string*>(out)->append(static_cast<const char*>(data), count);
            return 0;
        },
        &bytes, strip ? 1 : 0, byteOrder);
    EXPECT_EQ(status, 0);
    return bytes;
}

}  // namespace script_test
