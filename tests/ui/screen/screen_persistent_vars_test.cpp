// The screen opens the store of persistent variables on its global
// namespace when it is built, before any UI file, and closes it at its end.
#include "kvcore/interface/ipersistent_storage.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/kvui_global_namespace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace screen_test {
namespace {

// The factory creates the store without arguments, so the store reports through these globals.
// They are set in SetUp and point into the running fixture.
std::vector<std::string>* g_calls = nullptr;
DYNAMIC_OBJECT* g_opened = nullptr;

class RECORDING_STORE : public IPERSISTENT_STORAGE {
public:
    bool Bind(const std::vector<uint32_t>&, uint32_t, VALUE_OBJECT*) override { return false; }
    void Open(DYNAMIC_OBJECT* globalNamespace) override {
        g_calls->push_back("open");
        g_opened = globalNamespace;
    }
    void Close() override { g_calls->push_back("close"); }
};

class STORE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new RECORDING_STORE(); }
};

class ScreenPersistentVarsTest : public SCREEN_TEST {
protected:
    void SetUp() override {
        // The base goes first because it creates the repository that the registrations below need.
        SCREEN_TEST::SetUp();
        g_calls = &calls_;
        const IMPL_ENTRY entries[] = {{&factory_, &IPERSISTENT_STORAGE::NAME(), "RECORDING_STORE", 0}};
        repository_->RegisterImplementations(&executable_, entries, 1);
        repository_->RegisterFactories(entries, 1);
    }
    void TearDown() override {
        // The base goes first here too: it destroys a screen that is still open, whose Close call
        // writes through g_calls. With the pointer already reset, that write would go through
        // null.
        SCREEN_TEST::TearDown();
        g_calls = nullptr;
        g_opened = nullptr;
    }

    STORE_FACTORY factory_;
    std::vector<std::string> calls_;
};

TEST_F(ScreenPersistentVarsTest, TheScreenOpensTheStoreOnItsGlobalNamespaceAndClosesIt) {
    MakeScreen();
    EXPECT_EQ(calls_, std::vector<std::string>({"open"}));
    EXPECT_EQ(g_opened, static_cast<DYNAMIC_OBJECT*>(screen->GetGlobal()));
    // The screen is destroyed inside the test so that "close" can be checked; TearDown would do it
    // too late.
    screen.reset();
    EXPECT_EQ(calls_, std::vector<std::string>({"open", "close"}));
}

}  // namespace
}  // namespace screen_test
