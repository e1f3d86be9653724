/*
 * Follows one log destination through its life and checks what it shows in the model tree as
 * debug.log. The target is made while the test's publisher is installed, which puts an empty text
 * model in the tree. A line written before the director starts is lost, one written after the
 * startup phase appears, and deleting the target takes the model away.
 */
#include <gtest/gtest.h>

#include <string>

#include "databind/model_node.h"
#include "databind/value_models.h"
#include "kvcore/implementation/app_folder.h"
#include "kvcore/implementation/model_log_publisher.h"
#include "kvcore/implementation/sysmodel.h"
#include "tests/kvcore/director_test_support.h"
#include "tests/support/test_support.h"

using director_test::DirectorTest;

namespace {

// Looks the model up afresh on each call. The numbers 5 and 3 are the lengths of the two names. A
// missing entry or one of another type gives null, since dynamic_cast passes null through.
WSTRING_VALUE_MODEL* ShownLog(ISYSMODEL* registry) {
    auto* group = dynamic_cast<MODEL_NODE*>(registry->GetRoot()->FindChild("debug", 5));
    if (group == nullptr) return nullptr;
    return dynamic_cast<WSTRING_VALUE_MODEL*>(group->FindChild("log", 3));
}

TEST_F(DirectorTest, AModelLogDestinationIsShownAsDebugLogAndWritesFromConfigReady) {
    testing_support::TempDir dir;
    SetAppFolder(CSTRING::ConstructCopy(dir.path().c_str()));
    AcquireSysModelEarly(repository_);
    ISYSMODEL* registry = GetSysModel();
    ASSERT_NE(registry, nullptr);

    MODEL_LOG_PUBLISHER_IMP publisher;
    // The publisher is a local object, so the previous one is kept and put back before the test
    // returns.
    MODEL_LOG_PUBLISHER* previous = SetModelLogPublisher(&publisher);
    auto* target = new MODEL_LOG_TARGET(5, "", 2);
    WSTRING_VALUE_MODEL* shown = ShownLog(registry);
    ASSERT_NE(shown, nullptr);

    const LOG_LINE line{1, "main", "first", ""};
    target->Write(line);
    EXPECT_FALSE(target->IsActive());
    EXPECT_TRUE(shown->Get().IsEmpty()) << "dropped until ConfigReady";

    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_STARTUP));
    EXPECT_TRUE(target->IsActive());
    target->Write(LOG_LINE{1, "main", "second", ""});
    const std::u16string text = shown->Get().GetText();
    EXPECT_NE(text.find(u"second"), std::u16string::npos);
    EXPECT_EQ(text.find(u"first"), std::u16string::npos);

    // From here `shown` must not be read, which is why the check searches the tree again.
    delete target;
    EXPECT_EQ(ShownLog(registry), nullptr) << "withdrawn with its destination";
    SetModelLogPublisher(previous);
    SetAppFolder(CSTRING());
}

}  // namespace
