// Persistent script variables through the program's own persistence
// manager: what the host saves when it goes is there at the next start.
#include "kvcore/implementation/worker_thread.h"
#include "script/bindings/lua_imp.h"
#include "tests/script/bindings/app_root_fixture.h"
#include "tests/script/bindings/script_results.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace lua_persistence_storage_test {
namespace {

using test_support::LOG_CAPTURE;

class LuaPersistenceStorage : public script_bindings_test::AppRootTest {
protected:
    // The host of this start, made through the repository.
    LUA_IMP& Host() {
        if (host_ == nullptr) {
            host_ = static_cast<ILUA*>(repository_->GetService(ILUA::NAME()));
            // The manager's writer thread registers with the director when
            // its loop starts: wait for that.
            WORKER_THREAD::CallOnThread(Worker("lazywriter"), WORKER_THREAD::CALL_WAIT, [] {});
        }
        return *static_cast<LUA_IMP*>(host_);
    }
    void Shutdown() override {
        if (host_ != nullptr) repository_->ReleaseService(ILUA::NAME(), host_);
        host_ = nullptr;
        AppRootTest::Shutdown();
    }
    std::string Run(const std::string& source) { return RunScriptResults(Host(), source); }

    ILUA* host_ = nullptr;
};

TEST_F(LuaPersistenceStorage, TheDataSavedAtTheEndIsLoadedAtTheNextStart) {
    {
        LOG_CAPTURE log("lua");
        EXPECT_EQ(Run("PERSISTENT.volume = 7 PERSISTENT.route = {'a', 'b'} return PERSISTENCE.save('extra', 'x')"),
                  "true");
        EXPECT_EQ(log.Count("lua", 3, "loading PERSISTENT FAILED"), 1) << log.Dump();
        Shutdown();
        EXPECT_EQ(log.Count("lua", 3, "saving PERSISTENT succeeded"), 1) << log.Dump();
    }
    EXPECT_TRUE(std::filesystem::exists(device_.Host("/userdata/Lua__PERSISTENT_.sav")));
    Boot();
    LOG_CAPTURE log("lua");
    EXPECT_EQ(Run("return PERSISTENT.volume(), PERSISTENT.route()[2], PERSISTENCE.load('extra')"), "7,b,x");
    EXPECT_EQ(log.Count("lua", 3, "PERSISTENT successfully loaded"), 1) << log.Dump();
}

}  // namespace
}  // namespace lua_persistence_storage_test
