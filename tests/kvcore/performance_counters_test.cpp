/*
 * Checks the performance counter object and the model node "other.gp_counter" that it publishes. A
 * director run up to the LoadingUI phase creates both. The first test compares the node's two call
 * models with a table of argument counts and types; the second destroys the object in two ways,
 * through the release of the repository and by a direct call, and checks that a new run builds it
 * again.
 */
#include "kvcore/implementation/performance_counters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "kvcore/implementation/app_folder.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "tests/kvcore/director_test_support.h"
#include "tests/support/test_support.h"

using director_test::DirectorTest;

namespace {

class PerformanceCountersTest : public DirectorTest {
protected:
    // The folder is set before the director is built and cleared only after the director is down,
    // so it holds for the whole run.
    void SetUp() override {
        SetAppFolder(CSTRING::ConstructCopy(dir_.path().c_str()));
        SetUpDirector(true);
    }
    void TearDown() override {
        DirectorTest::TearDown();
        SetAppFolder(CSTRING());
    }
    // Walks a fresh run to LoadingUI, past the registry-8 hooks of PrepareForUI.
    void WalkToLoadingUi() {
        director_->Start();
        ASSERT_TRUE(PumpToPhase(PHASE_LOADING_UI));
    }
    // Gives null when there is no lookup, no such model or a model of another kind. The kind is
    // tested first because static_cast does not check it.
    static MODEL_NODE* CounterNode() {
        SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
        IMODEL* model = lookup ? lookup->GetModelByName(MODEL_KIND_NODE, "other.gp_counter") : nullptr;
        return model && model->GetKind() == MODEL_KIND_NODE ? static_cast<MODEL_NODE*>(model) : nullptr;
    }
    // Keeps the order of the entries, so the comparisons in the tests fix the order of the names
    // as well as the set.
    static std::vector<std::string> ChildNames(const MODEL_NODE* node) {
        std::vector<std::string> names;
        for (const MODEL_NODE::ENTRY& entry : node->GetEntries()) names.push_back(entry.name.GetText());
        return names;
    }

    testing_support::TempDir dir_;
};

TEST_F(PerformanceCountersTest, TheNodeHoldsExactlyTheTwoCallModels) {
    EXPECT_EQ(GetPerformanceCounters(), nullptr);
    WalkToLoadingUi();
    ASSERT_NE(GetPerformanceCounters(), nullptr);
    MODEL_NODE* node = CounterNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node, GetPerformanceCounters()->GetNode());
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"start_performance", "stop_performance"}));

    struct CASE {
        const char* name;
        int32_t count;
        std::vector<int32_t> types;  // one past the last answers 0
    };
    const CASE cases[] = {
        {"start_performance", 3, {260, 257, 257, 0}},
        {"stop_performance", 2, {260, 257, 0}},
    };
    for (const CASE& c : cases) {
        IMODEL* child = node->FindChild(c.name, static_cast<int32_t>(std::strlen(c.name)));
        ASSERT_NE(child, nullptr) << c.name;
        ASSERT_EQ(child->GetKind(), MODEL_KIND_CALL) << c.name;
        auto* call = static_cast<CALL_MODEL*>(child);
        EXPECT_EQ(call->GetArgCount(), c.count) << c.name;
        EXPECT_EQ(call->GetRequiredArgCount(), c.count) << c.name;
        // Runs over the types, not the argument count: for start_performance i goes from 0 to 3,
        // and index 3 lies just past its three arguments.
        for (size_t i = 0; i < c.types.size(); ++i) {
            EXPECT_EQ(call->GetArgType(static_cast<int32_t>(i)), c.types[i]) << c.name << " " << i;
        }
        EXPECT_EQ(call->GetArgDefault(0), nullptr);
        // All arguments are required, yet a call with none must return 0 rather than fail.
        CALL_ARGS none;
        EXPECT_EQ(call->Invoke(none), 0) << c.name;
    }

    // A second run of the hook finds the object.
    PERFORMANCE_COUNTERS* made = GetPerformanceCounters();
    CreatePerformanceCounters(nullptr);
    EXPECT_EQ(GetPerformanceCounters(), made);
}

TEST_F(PerformanceCountersTest, ThePreReleaseCleanUpDestroysThemAndTheNextRunMakesThemAgain) {
    WalkToLoadingUi();
    ASSERT_NE(GetPerformanceCounters(), nullptr);
    // Called on the base class, so the application folder stays set for the second run. The
    // fixture's own TearDown still follows at the end of the test and finds the director made by
    // SetUpDirector below.
    DirectorTest::TearDown();  // the repository's release runs the pre-release chain
    EXPECT_EQ(GetPerformanceCounters(), nullptr);
    // The result tells whether there was an object to destroy: 0 here, after the chain has removed
    // it, and 1 at the end of the test, where it still exists.
    EXPECT_EQ(DestroyPerformanceCounters(), 0);

    SetUpDirector(true);
    WalkToLoadingUi();
    ASSERT_NE(GetPerformanceCounters(), nullptr);
    MODEL_NODE* node = CounterNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"start_performance", "stop_performance"}));

    // Destroyed while the registry lives: "other" keeps no entry for it.
    EXPECT_EQ(DestroyPerformanceCounters(), 1);
    EXPECT_EQ(CounterNode(), nullptr);
}

}  // namespace
