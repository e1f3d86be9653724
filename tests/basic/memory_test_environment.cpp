// The library's tests run on the program's own heap. Some of them (a markup
// document nested 100000 deep) need more than the device's 32 MB commit
// limit, so this test program lifts the limit of its process heap. The
// allocator's own tests build heaps of their own with the limits they check.
#include <gtest/gtest.h>

#include "basic/memory_heap.h"
#include "basic/memory_manager.h"

namespace {

class LIFT_COMMIT_LIMIT : public testing::Environment {
public:
    void SetUp() override {
        if (MEMORY_MANAGER* manager = MEMORY_HEAP::Process().GetMemoryManager()) manager->SetCommitLimit(0);
    }
};

testing::Environment* const g_liftCommitLimit = testing::AddGlobalTestEnvironment(new LIFT_COMMIT_LIMIT);

}  // namespace
