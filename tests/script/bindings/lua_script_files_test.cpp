// Script files run by the host: dofile and myDoFile through the file
// system's roots, the compiled-chunk cache in the real preload manager,
// precompiled files and UTF-8 sources.
#include "script/bindings/lua_imp.h"
#include "tests/script/bindings/app_root_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using test_support::LOG_CAPTURE;

int32_t CollectDump(lua_State*, const void* bytes, size_t count, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), count);
    return 0;
}

class LuaScriptFiles : public script_bindings_test::AppRootTest {
protected:
    // The host, made on first use (after the settings a test makes).
    ILUA* Host() {
        if (host_ == nullptr) {
            host_ = static_cast<ILUA*>(repository_->GetService(ILUA::NAME()));
            if (host_ != nullptr) L = host_->GetState();
        }
        return host_;
    }
    void Shutdown() override {
        if (host_ != nullptr) repository_->ReleaseService(ILUA::NAME(), host_);
        host_ = nullptr;
        AppRootTest::Shutdown();
    }

    // Runs the source; its first result as text, "failed" when it failed.
    std::string Run(const std::string& source) {
        if (Host() == nullptr) return "no host";
        if (!host_->DoBuffer(source.c_str(), -1, "=t", true, nullptr)) return "failed";
        std::string text = "nil";
        if (LuaGetTop(L) > 0 && LuaToLString(L, 1, nullptr) != nullptr) text = LuaToLString(L, 1, nullptr);
        LuaSetTop(L, 0);
        return text;
    }

    // The compiled-chunk items in the preload folder.
    std::vector<std::string> CacheItems() const {
        std::vector<std::string> names;
        const std::filesystem::path folder = device_.Host("/cache/preloads");
        if (!std::filesystem::exists(folder)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("compiled_lua_", 0) == 0) names.push_back(name);
        }
        return names;
    }

    // Replaces the file's bytes and gives it the write time given (or keeps
    // the old one).
    void Rewrite(const std::string& devicePath, const std::string& bytes, bool keepTime) {
        const std::filesystem::path path = device_.Host(devicePath);
        const auto time = std::filesystem::last_write_time(path);
        device_.Write(devicePath, bytes);
        std::filesystem::last_write_time(path, keepTime ? time : time + std::chrono::seconds(5));
    }

    ILUA* host_ = nullptr;
    lua_State* L = nullptr;
};

TEST_F(LuaScriptFiles, TheFirstRunCachesTheChunkAndLaterRunsUseIt) {
    device_.Write("/app/a.lua", "marker = 'one' runs = (runs or 0) + 1");
    EXPECT_EQ(Run("dofile('app', L'a.lua') return marker .. runs"), "one1");
    const std::vector<std::string> items = CacheItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].rfind("compiled_lua_a_", 0), 0u) << items[0];
    // Same size and time: the cached chunk runs, not the changed text.
    Rewrite("/app/a.lua", "marker = 'two' runs = (runs or 0) + 1", true);
    EXPECT_EQ(Run("myDoFile('app', L'a.lua') return marker .. runs"), "one2");
    // A touched file is compiled again.
    Rewrite("/app/a.lua", "marker = 'two' runs = (runs or 0) + 1", false);
    EXPECT_EQ(Run("dofile('app', L'a.lua') return marker .. runs"), "two3");
    EXPECT_EQ(CacheItems().size(), 1u);
}

TEST_F(LuaScriptFiles, ACutItemIsCompiledAgainAndRewritten) {
    device_.Write("/app/c.lua", "cut = 'source'");
    EXPECT_EQ(Run("dofile('app', L'c.lua') return cut"), "source");
    const std::vector<std::string> items = CacheItems();
    ASSERT_EQ(items.size(), 1u);
    const std::filesystem::path item = device_.Host("/cache/preloads/" + items[0]);
    const uintmax_t whole = std::filesystem::file_size(item);
    // The item's header is 20 bytes: keep it and two bytes of the length.
    std::filesystem::resize_file(item, 22);
    EXPECT_EQ(Run("cut = nil dofile('app', L'c.lua') return cut"), "source");
    EXPECT_EQ(std::filesystem::file_size(item), whole);
}

TEST_F(LuaScriptFiles, ASyntaxErrorIsReportedOnEveryRun) {
    device_.Write("/app/bad.lua", "x = = 1");
    LOG_CAPTURE log("lua");
    for (int run = 1; run <= 2; ++run) {
        EXPECT_EQ(Run("local ok, e = pcall(dofile, 'app', L'bad.lua') return e"), "dofile file processing failed");
        EXPECT_EQ(log.Count("lua", 1, "Error loading Lua script: "), run) << log.Dump();
    }
    EXPECT_TRUE(CacheItems().empty());
}

TEST_F(LuaScriptFiles, DofileFindsFilesThroughRootsOnly) {
    device_.Write("/app/sub/f.lua", "return 1");
    device_.Write("/app/raise.lua", "error('inside')");
    EXPECT_EQ(Run("dofile('sub/f.lua')"), "failed");
    EXPECT_EQ(Run("local ok, e = pcall(function() dofile('sub/f.lua') end) return e"),
              "t:1: dofile could not open file on path");
    EXPECT_EQ(Run("dofile(L'%app%/sub/f.lua') return 'ran'"), "ran");
    EXPECT_EQ(Run("dofile('app', L'sub\\\\f.lua') return 'ran'"), "ran");
    const char* refused[] = {"dofile('app', L'../app/sub/f.lua')", "dofile('app', L'/sub/f.lua')",
                             "dofile('app', 'sub/f.lua')", "dofile('app', L'none.lua')", "dofile()"};
    for (const char* call : refused) {
        EXPECT_EQ(Run(std::string("local ok, e = pcall(function() ") + call + " end) return e"),
                  "t:1: dofile could not open file on path")
            << call;
    }
    LOG_CAPTURE log("lua");
    EXPECT_EQ(Run("local ok, e = pcall(function() dofile('app', L'raise.lua') end) return e"),
              "t:1: dofile file processing failed");
    EXPECT_EQ(log.Count("lua", 1, "Error: dofile file processing failed Path:  - raise.lua (1)"), 1) << log.Dump();
}

TEST_F(LuaScriptFiles, PrecompiledFilesRunOnlyFromTheProgramFolder) {
    std::string chunk;
    {
        lua_State* other = LuaNewState(&LuaHostAllocator, nullptr);
        const char source[] = "precompiled = 'ran'";
        ASSERT_EQ(LuaLoadBuffer(other, source, sizeof source - 1, "=p"), 0);
        ASSERT_EQ(LuaChunkDump(other, &CollectDump, &chunk, 1, '='), 0);
        LuaCloseState(other);
    }
    device_.Write("/app/p.luac", chunk);
    device_.Write("/content/p.luac", chunk);
    EXPECT_EQ(Run("dofile('app', L'p.luac') return precompiled"), "ran");
    EXPECT_TRUE(CacheItems().empty());
    EXPECT_EQ(Run("precompiled = nil local ok, e = pcall(dofile, 'content', L'p.luac') return e"),
              "dofile file processing failed");
    EXPECT_EQ(Run("return precompiled"), "nil");
}

class LuaScriptFilesWithoutCache : public LuaScriptFiles, public ::testing::WithParamInterface<bool> {};

TEST_P(LuaScriptFilesWithoutCache, Utf8SourcesWithAMarkKeepWideCharacters) {
    const bool compileOnTheFly = GetParam();
    if (!compileOnTheFly) Configure("[debug]\nlua_compile_on_the_fly=0\n");
    device_.Write("/app/u.lua", "\xEF\xBB\xBFw = L\"\xC3\xA9\xE2\x98\xBA\" n = #w");
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(Run("w = nil dofile('app', L'u.lua') return n"), "2");
        LuaObject w = LuaObject::Globals(L).GetField("w");
        ASSERT_EQ(w.GetSize(), 2u);
        const char16_t* units = static_cast<const char16_t*>(w.GetStringData());
        EXPECT_EQ(units[0], 0xE9);
        EXPECT_EQ(units[1], 0x263A);
    }
    EXPECT_EQ(CacheItems().size(), compileOnTheFly ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(CompileOnTheFly, LuaScriptFilesWithoutCache, ::testing::Bool());

}  // namespace
