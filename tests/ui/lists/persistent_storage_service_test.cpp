// The screen's store of persistent variables through the repository, over
// the program's persistence manager and configuration: a variable marked
// PERMANENT is saved at the screen's end and read back by the next start.
#include "basic/atom_table.h"
#include "basic/memory.h"
#include "basic/variant.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/ipersistent_storage.h"
#include "kvcore/interface/service_ref.h"
#include "tests/services/support/service_fixture.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/kvui_namespace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace persistent_storage_service_test {
namespace {

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

class PersistentStorageServiceTest : public services_test::ServiceTest {
protected:
    // One screen's life: the store opens on the global namespace, a
    // variable "speed" (starting at 1) is marked PERMANENT and then set to
    // `value` (none: left alone). Answers what "persistent"."speed" held
    // before the variable bound, and the variable's value after binding.
    std::vector<std::string> RunScreen(int32_t value, bool setValue) {
        std::vector<std::string> seen;
        SERVICE_REF<IPERSISTENT_STORAGE> store;
        EXPECT_TRUE(store.Acquire());
        auto* global = new KVUI_NAMESPACE(nullptr);
        store->Open(global);
        DYNAMIC_OBJECT* published = global->FindChild(Atom("persistent"), false);
        VARIANT stored;
        if (published != nullptr) published->GetProperty(Atom("speed"), stored);
        if (published == nullptr) {
            seen.push_back("unpublished");
        } else {
            seen.push_back(stored.GetType() == VT_INT ? std::to_string(stored.GetInt()) : "nil");
        }
        stored.Clear();

        VARIANT one;
        one.SetInt(1);
        UI_VARIABLE* speed = UI_VARIABLE::Create(one);
        speed->SetNameAtom(Atom("speed"));
        VARIANT mark;   // PERMANENT without a value
        speed->SetProperty(Atom("PERMANENT"), mark);
        seen.push_back(std::to_string(speed->GetValue().GetInt()));
        if (setValue) speed->GetValue().SetInt(value);
        speed->Release();
        store->Close();
        global->Release();
        return seen;
    }
    bool Saved(const char* name) {
        SERVICE_REF<IPERSISTENCYMANAGER> manager;
        if (!manager.Acquire()) return false;
        void* data = nullptr;
        uint32_t size = 0;
        const bool found = manager->LoadName(CSTRING::ConstructLiteral(name), &data, &size, 0, 0, true) != 0;
        if (data != nullptr) FreeMemory(data);
        return found;
    }
};

TEST_F(PersistentStorageServiceTest, APermanentVariableKeepsItsValueAcrossStarts) {
    // The first start has nothing to publish, but the variable binds and
    // the end writes the file.
    EXPECT_EQ(RunScreen(7, true), std::vector<std::string>({"unpublished", "1"}));
    EXPECT_TRUE(Saved("persistent_vars"));
    Restart();
    EXPECT_EQ(RunScreen(0, false), std::vector<std::string>({"7", "7"}));
    Restart();
    EXPECT_EQ(RunScreen(9, true), std::vector<std::string>({"7", "7"}));
    Restart();
    EXPECT_EQ(RunScreen(0, false), std::vector<std::string>({"9", "9"}));
}

TEST_F(PersistentStorageServiceTest, SwitchedOffNothingIsPublishedOrWritten) {
    AddConfig("[other]\nuse_persistent_storage=0\n");
    EXPECT_EQ(RunScreen(7, true), std::vector<std::string>({"unpublished", "1"}));
    EXPECT_FALSE(Saved("persistent_vars"));
}

}  // namespace
}  // namespace persistent_storage_service_test
